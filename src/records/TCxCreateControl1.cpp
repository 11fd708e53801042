/*
 * The unit form: CreateFieldControls lays out a label and an editor for each entry of
 * UnitFieldDefs on the scroll box's panel, two a row, and records them in m_controls so the
 * destructor deletes them. FillFromNode, FindControl and ValidateControls walk the panel's
 * children and act by editor type; GetFieldValue reads one editor by name. unitColumns copies
 * every editor's value into the definitions and turns the org_unit ones into quoted columns and
 * values for InsertUnit's insert and UpdateUnit's update. eventFilter passes each editor's typed
 * characters to OnEditKeyPress.
 */
#include "TCxCreateControl1.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TCreateControl.h"
#include "TSysVar.h"
#include "TValidateClass.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <exception>

namespace {

// The value GetFieldValue gives for an empty date; FillFromNode treats this date as empty too, so
// a cleared date survives a save and reload.
const QString ZeroDate = QStringLiteral("1899-12-30");
const QString UnitTable = QStringLiteral("org_unit");

QFont formFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

QLabel *label(QWidget *Parent, const QString &Text, int X, int Y)
{
    auto *l = new QLabel(Text, Parent);
    l->setFont(formFont());
    // The label paints no background of its own, so the panel shows through.
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->adjustSize();
    l->move(X, Y);
    l->show();
    return l;
}

// The date of a unit-tree value: "yyyy-MM-dd", with or without a time.
QDate treeDate(const QString &Value)
{
    // Only the first ten characters are read, so a value with a time after the day still parses;
    // any other form gives an invalid date.
    const QString day = Value.trimmed().left(10);
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

bool requiredEmpty(const QString &Required, const QString &Text)
{
    // Only the exact text "1" marks a field as required.
    return Required == QLatin1String("1") && Text.isEmpty();
}

} // namespace

TcxButtonEdit::TcxButtonEdit(const QString &DicID, QWidget *parent) : TFieldDicEdit(DicID, parent)
{
    Button()->setToolTip(DicID);
}

TCxCreateControl1::TCxCreateControl1(QObject *Owner, QScrollArea *ScrollBox_, const QString &Mode_)
    : QObject(Owner), Mode(Mode_), ScrollBox(ScrollBox_)
{
}

TCxCreateControl1::~TCxCreateControl1()
{
    // A QPointer turns null once its widget is deleted elsewhere, and deleting null does nothing,
    // so no control is deleted twice.
    for (const QPointer<QWidget> &w : std::as_const(m_controls))
        delete w.data();
}

QWidget *TCxCreateControl1::Panel() const
{
    if (!ScrollBox)
        return nullptr;
    // The panel is made on first use and handed to the scroll box, which owns it from then on.
    if (!ScrollBox->widget()) {
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("UnitFormPanel"));
        ScrollBox->setWidget(panel);
    }
    return ScrollBox->widget();
}

void TCxCreateControl1::BuildForm()
{
    LoadFieldDefs();
    CreateFieldControls();
}

void TCxCreateControl1::LoadFieldDefs()
{
    if (SysVar.DataCenter)
        SysVar.DataCenter->LoadUnitFieldDefs();
}

void TCxCreateControl1::CreateFieldControls()
{
    QWidget *panel = Panel();
    // With no panel or no definitions m_built stays false, so a later call can still build; once
    // built, further calls add nothing.
    if (!panel || UnitFieldDefs.isEmpty() || m_built)
        return;
    m_built = true;
    const bool all = Mode == QLatin1String("all");
    int right = 0, bottom = 0;
    for (qsizetype i = 0; i < UnitFieldDefs.size(); ++i) {
        const TCreateControl &def = UnitFieldDefs.at(i);
        // Even indexes go to the left column and odd ones to the right; NextTop moves down only
        // after a right field, so fields 0 and 1 share a row.
        const bool left = i % 2 == 0;
        const int x = left ? LeftColumnX : RightColumnX;
        // The caption sits 4 pixels below the editor's top, aligning its text with the editor's.
        QLabel *caption = label(panel, def.textName, x, NextTop + 4);
        m_controls << caption;

        QWidget *editor = nullptr;
        QString *required = nullptr, *fieldCaption = nullptr;
        // A check type may be given as a word or as its number: "select" and "3" both make a
        // dictionary field, "datetime" and "2" a date field.
        if (def.CheckType == QLatin1String("select") || def.CheckType == QLatin1String("3")) {
            auto *e = new TcxButtonEdit(def.dicID, panel);
            e->SetButtonVisible(all);
            // The callback is looked up at click time, so OnDicButtonClick may be set after the
            // form is built.
            connect(e, &TFieldDicEdit::ButtonClicked, this, [this, e] {
                if (OnDicButtonClick)
                    OnDicButtonClick(e);
            });
            e->installEventFilter(this);
            required = &e->FieldRequired;
            fieldCaption = &e->FieldCaption;
            editor = e;
        } else if (def.CheckType == QLatin1String("datetime") || def.CheckType == QLatin1String("2")) {
            auto *e = new TcxDateTimeEdit(panel);
            e->setReadOnly(!all);
            // The filter watches the inner line edit, where keys arrive; eventFilter reports them
            // as coming from the date editor.
            e->Edit->installEventFilter(this);
            required = &e->FieldRequired;
            fieldCaption = &e->FieldCaption;
            editor = e;
        } else {
            auto *e = new TcxEdit(panel);
            e->FieldType = def.fieldType;
            e->setFrame(true);
            e->setReadOnly(!all);
            e->installEventFilter(this);
            required = &e->FieldRequired;
            fieldCaption = &e->FieldCaption;
            editor = e;
        }
        *required = def.saveRequired;
        *fieldCaption = def.textName;
        editor->setObjectName(def.fieldID);
        m_controls << editor;
        bool number = false;
        // A numeric check type becomes the tag ("3" gives 3); a word such as "select" gives 0,
        // which is below the rule threshold of 3.
        const int tag = def.CheckType.trimmed().toInt(&number);
        TFieldControl::SetTagOf(editor, number ? tag : 0);
        editor->setGeometry(x + EditOffsetX, NextTop, EditWidth, editor->sizeHint().height());
        editor->show();
        right = qMax(right, editor->geometry().right());
        bottom = qMax(bottom, editor->geometry().bottom());

        if (all && def.saveRequired == QLatin1String("1")) {
            QLabel *mark = label(panel, QStringLiteral("*"), editor->x() + editor->width() + 7, caption->y());
            mark->setObjectName(QStringLiteral("mark_") + def.fieldID);
            m_controls << mark;
            QPalette p = mark->palette();
            p.setColor(QPalette::WindowText, RequiredMarkColor);
            mark->setPalette(p);
            right = qMax(right, mark->geometry().right());
        }
        if (!left)
            NextTop = caption->y() + caption->height() + RowSpacing;
    }
    // The panel grows to hold the controls but never shrinks below its current size.
    panel->resize(qMax(panel->width(), right + LeftColumnX), qMax(panel->height(), bottom + RowSpacing));
}

QWidget *TCxCreateControl1::FindControl(const QString &FieldID) const
{
    const QWidget *panel = ScrollBox ? ScrollBox->widget() : nullptr;
    if (!panel)
        return nullptr;
    for (QObject *child : panel->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Labels are skipped, so a caption can never be taken for an editor; the first child with
        // the name wins.
        if (w && !qobject_cast<QLabel *>(w) && w->objectName() == FieldID)
            return w;
    }
    return nullptr;
}

void TCxCreateControl1::FillFromNode(const TreeListModel &Tree, const TreeListNode *Node)
{
    const QWidget *panel = ScrollBox ? ScrollBox->widget() : nullptr;
    if (!Node || !panel)
        return;
    const TreeListModel &tree = Tree;
    // False when the tree has no column with that caption, leaving Out and the editor as they
    // were.
    const auto value = [&](const QString &Caption, QString &Out) {
        const int c = tree.columnIndex(Caption);
        if (c < 0)
            return false;
        Out = Node->text(c);
        return true;
    };
    for (QObject *child : panel->children()) {
        QString v;
        if (auto *e = qobject_cast<TcxButtonEdit *>(child)) {
            // The "cx" column holds the dictionary item's text and the plain column its code,
            // which goes into the tooltip where DicCode reads it back.
            if (value(QStringLiteral("cx") + e->objectName(), v))
                e->setText(v);
            if (value(e->objectName(), v))
                e->setToolTip(v);
        } else if (auto *d = qobject_cast<TcxDateTimeEdit *>(child)) {
            if (!value(d->objectName(), v))
                continue;
            if (v.trimmed().isEmpty()) {
                d->clear();
                continue;
            }
            const QDate date = treeDate(v);
            if (!date.isValid())
                continue; // unreadable: the editor stays as it was
            // The zero date stands for no date, matching what GetFieldValue writes for an empty
            // editor.
            if (date == QDate(1899, 12, 30))
                d->clear();
            else
                d->setDate(date);
        } else if (auto *t = qobject_cast<TcxEdit *>(child)) {
            if (value(t->objectName(), v))
                t->setText(v);
        }
    }
}

void TCxCreateControl1::GetFieldValue(const QString &FieldID, QString &Value) const
{
    QWidget *w = FindControl(FieldID);
    // qobject_cast yields null for a missing editor, so every branch fails and Value keeps what it
    // had.
    if (auto *e = qobject_cast<TcxButtonEdit *>(w))
        Value = e->DicCode();
    else if (auto *d = qobject_cast<TcxDateTimeEdit *>(w))
        Value = d->date().isValid() ? d->date().toString(QStringLiteral("yyyy-MM-dd")) : ZeroDate;
    else if (auto *t = qobject_cast<TcxEdit *>(w))
        Value = IsNumberType(t->FieldType) ? t->text().trimmed() : t->text();
}

bool TCxCreateControl1::ValidateControls()
{
    const QWidget *panel = ScrollBox ? ScrollBox->widget() : nullptr;
    if (!panel)
        return true;
    // The unit table's columns as the server holds them: a value that does
    // not fit is refused here, before the save, never cut or rounded.
    TBaseDataCenter *dc = SysVar.DataCenter;
    // ValueRefusal's message is empty when the value fits; a thrown error becomes the message too,
    // so it also stops the save.
    const auto doesNotFit = [&](const TcxEdit *T, QString &Message) {
        if (!dc)
            return false;
        try {
            Message = dc->ValueRefusal(UnitTable, T->objectName(),
                                       IsNumberType(T->FieldType) ? T->text().trimmed() : T->text(), T->FieldCaption);
        } catch (const std::exception &e) {
            Message = QStringLiteral("保存数据出现错误! 详细:\r\n") + DataCenterSql::ErrorText(e);
        }
        return !Message.isEmpty();
    };
    TValidateClass validate;
    // Children are checked in panel order and the first failure ends the check, so later editors
    // are not examined.
    for (QObject *child : panel->children()) {
        QWidget *failed = nullptr;
        QString message;
        const auto required = [&](QWidget *W, const QString &Caption) {
            failed = W;
            message = u'"' + Caption + QStringLiteral("\"是必填项目!");
        };
        if (auto *e = qobject_cast<TcxButtonEdit *>(child)) {
            if (requiredEmpty(e->FieldRequired, e->text()))
                required(e, e->FieldCaption);
            else if (!e->text().isEmpty() && e->Tag() > 3) {
                message = e->FieldCaption;
                if (!validate.Validate(e->Tag(), e->text(), message))
                    failed = e;
            }
        } else if (auto *t = qobject_cast<TcxEdit *>(child)) {
            if (requiredEmpty(t->FieldRequired, t->text()))
                required(t, t->FieldCaption);
            else if (!t->text().isEmpty() && IsNumberType(t->FieldType)
                     && !IsNumberText(t->text().trimmed(), IsWholeNumberType(t->FieldType))) {
                message = BadNumberMessage(t->FieldCaption);
                failed = t;
            } else if (doesNotFit(t, message)) {
                failed = t;
            } else if (!t->text().isEmpty() && t->Tag() > 3) {
                message = t->FieldCaption;
                if (!validate.Validate(t->Tag(), t->text(), message))
                    failed = t;
            }
        } else if (auto *d = qobject_cast<TcxDateTimeEdit *>(child)) {
            if (requiredEmpty(d->FieldRequired, d->text())) {
                required(d, d->FieldCaption);
            } else if (d->reading() == DateReading::Refused) {
                message = BadDateMessage(d->FieldCaption);
                failed = d;
            } else {
                // A date that reads is rewritten in its normal form here, even if a later editor
                // then fails.
                d->normalizeText();
            }
        }
        if (failed) {
            ShowMsg(message, 2);
            // A date editor's focus goes to its inner line edit, where the operator types.
            if (auto *d = qobject_cast<TcxDateTimeEdit *>(failed))
                d->Edit->setFocus();
            else
                failed->setFocus();
            return false;
        }
    }
    return true;
}

void TCxCreateControl1::unitColumns(TBaseDataCenter &Dc, QStringList &Columns, QVariantList &Values)
{
    // Every definition's Value is refreshed, including those outside org_unit, before the columns
    // are picked.
    for (TCreateControl &def : UnitFieldDefs)
        GetFieldValue(def.fieldID, def.Value);
    for (const TCreateControl &def : std::as_const(UnitFieldDefs)) {
        if (def.tableID.compare(UnitTable, Qt::CaseInsensitive) != 0)
            continue;
        // A field ID that fails the check throws, leaving the callers' column lists unfinished;
        // both callers catch it and report.
        TBaseDataCenter::CheckName(def.fieldID);
        Columns << Dc.QuoteName(def.fieldID);
        // An empty number goes in as 0, as the person save writes it: the
        // server's mode would otherwise decide (refuse it, or store 0).
        if (IsNumberType(def.fieldType) && def.Value.trimmed().isEmpty())
            Values << 0;
        else
            Values << def.Value;
    }
}

bool TCxCreateControl1::InsertUnit(const QString &ParentID, QString &NewUnitID, int Level)
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc)
        return false;
    QStringList columns;
    QVariantList values;
    try {
        unitColumns(*dc, columns, values);
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存数据出现错误! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    // The new key is set before the statement runs, so NewUnitID holds it even when the insert
    // fails.
    NewUnitID = NewGuidText();
    // These eight names line up with the eight values appended next, in the same order.
    for (const char *c : {"Parent_ID", "sysType", "flag", "flag1", "Unit_ID", "cDate", "FLevel", "hasChild"})
        columns << dc->QuoteName(QString::fromLatin1(c));
    values << ParentID << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0") << NewUnitID
           << QDateTime::currentDateTime() << Level << 0;
    // One parameter mark per value: three form columns plus the eight fixed ones give eleven
    // marks.
    const QString insert = QStringLiteral("insert into %1 (%2) Values(%3)")
                               .arg(dc->QuoteName(UnitTable), columns.join(u','),
                                    DataCenterSql::ParameterMarks(values.size()));
    if (ParentID != QLatin1String("-1"))
        return dc->ExecSaveSql(insert, values);
    // The top unit replaces every earlier row: both or neither (the
    // registration's transaction when one is open).
    try {
        // Every early return leaves the scope without Commit, so the delete is not committed
        // without the insert.
        TTransactionScope scope(*dc);
        if (!dc->ExecSqlInTrans(QStringLiteral("DELETE FROM org_unit")))
            return false;
        if (!dc->ExecSaveSql(insert, values))
            return false;
        scope.Commit();
        return true;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存数据出现错误! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

bool TCxCreateControl1::UpdateUnit(const QString &UnitID)
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc)
        return false;
    QStringList sets;
    QVariantList values;
    try {
        unitColumns(*dc, sets, values);
        // Each quoted column becomes a "column = ?" assignment whose value keeps its place in
        // values.
        for (QString &column : sets)
            column += QStringLiteral(" = ?");
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("更新数据出现错误! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    // With no org_unit fields on the page there would be nothing to set, so the update is refused
    // with a message.
    if (sets.isEmpty()) {
        ShowMsg(QStringLiteral("更新数据出现错误! 详细:\r\n") + QStringLiteral("单位信息页没有 org_unit 的字段"), 2);
        return false;
    }
    // The key goes last, matching the where clause's mark after all the set marks.
    values << UnitID;
    return dc->ExecSqlList(QList<TSqlStatement>{
        {QStringLiteral("Update %1 Set %2, flag=0, flag1=0 where Unit_ID = ?").arg(dc->QuoteName(UnitTable),
                                                                                    sets.join(QStringLiteral(", "))),
         values,
         false}});
}

bool TCxCreateControl1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && OnEditKeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString text = key->text();
        if (!text.isEmpty()) {
            QWidget *sender = qobject_cast<QWidget *>(Watched);
            // A key in a date editor's inner line edit is reported as coming from the date editor
            // itself.
            if (sender && qobject_cast<QLineEdit *>(sender) && qobject_cast<TcxDateTimeEdit *>(sender->parentWidget()))
                sender = sender->parentWidget();
            // Only the first character of the key's text reaches the handler.
            QChar ch = text.at(0);
            OnEditKeyPress(sender, ch);
            if (ch.isNull())
                return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
