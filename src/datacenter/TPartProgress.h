#pragma once

// A progress display counted in parts: a total number of parts, how many are
// completed, and a percentage of its own (the operations set it apart from
// the parts: "1 part completed, 0 percent" is a valid state). The structure
// dialog's bar implements it; tests record it.
class TPartProgress
{
public:
    virtual ~TPartProgress() = default;
    virtual void SetTotalParts(int Parts) = 0;
    virtual int TotalParts() const = 0;
    virtual void SetPartsComplete(int Parts) = 0;
    virtual int PartsComplete() const = 0;
    virtual void SetPercent(int Percent) = 0;
    virtual int Percent() const = 0;

    // One more part completed.
    void IncPartsByOne() { SetPartsComplete(PartsComplete() + 1); }
    // Total parts, the percentage and the completed parts at once.
    void Start(int Total, int Percent, int Complete)
    {
        SetTotalParts(Total);
        SetPercent(Percent);
        SetPartsComplete(Complete);
    }
};

// The plain state, for windows that draw it themselves and for tests.
class TPartProgressState : public TPartProgress
{
public:
    void SetTotalParts(int Parts) override { m_total = Parts; }
    int TotalParts() const override { return m_total; }
    void SetPartsComplete(int Parts) override { m_complete = Parts; }
    int PartsComplete() const override { return m_complete; }
    void SetPercent(int Percent) override { m_percent = Percent; }
    int Percent() const override { return m_percent; }

private:
    int m_total = 0;
    int m_complete = 0;
    int m_percent = 0;
};
