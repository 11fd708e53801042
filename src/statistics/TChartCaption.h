#pragma once

#include <QFont>
#include <QObject>
#include <QString>

class QChart;
class QGraphicsTextItem;

// A title or footnote drawn on a chart as a text item of its own, so that it
// can be aligned left, right or centre (the chart's own title is always
// centred, and it has no footnote). The chart keeps room for it through its
// margins, which the owner sets from Height().
class TChartCaption : public QObject
{
    Q_OBJECT

public:
    enum Edge { Top, Bottom };
    static constexpr int Gap = 6;

    TChartCaption(QChart *Chart, Edge Where);

    void SetText(const QString &Text);
    QString Text() const { return m_text; }
    void SetFont(const QFont &Font);
    QFont Font() const;
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment Alignment);
    Qt::Alignment Alignment() const { return m_alignment; }
    // The room the caption needs at its edge (0 when it is empty).
    qreal Height() const;
    QGraphicsTextItem *Item() const { return m_item; }
    // Places the text inside the chart's current rectangle.
    void Layout();

private:
    QChart *m_chart;
    QGraphicsTextItem *m_item;
    Edge m_edge;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
