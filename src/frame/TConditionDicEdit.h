#pragma once

#include <QLineEdit>
#include <QString>

class QAction;
class TBaseDataCenter;

// The value editor of a dictionary condition: read-only, framed, with a
// button that opens the dictionary picker. The chosen item's code is kept in
// the hint (tool tip), its text is shown.
class TConditionDicEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TConditionDicEdit(const QString &DicID, QWidget *parent = nullptr);

    QString DicID() const { return m_dicID; }
    QAction *Button() const { return m_button; }
    // The picker's data centre (null: the run's data centre).
    TBaseDataCenter *DataCenter = nullptr;

private:
    QString m_dicID;
    QAction *m_button = nullptr;
};
