/*
 * Runs the add and change dialog of a person page. It builds a fixed-size frame holding a scroll
 * area and two buttons, recentres it on each show, and turns Enter into a focus move. The checks
 * walk the field controls in the scroll area and match each one to the page field whose ID equals
 * its tag. They read its value through ControlValue, and at the first refusal they show a message
 * and focus that control. btnOKClick runs CheckValues, CheckRequired, CheckFormats and
 * CheckCrossRules, stops at the first false, and then hands the page's field editors to the data
 * centre's save.
 */
#include "TFormPersonModify.h"

#include "CommonHelpers.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TFieldControl.h"
#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TPersionInfoManager.h"
#include "TPersonPageControls.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"
#include "TValidateClass.h"
#include "TrimText.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <exception>

namespace {

// A date as the cross rules read it: the one reading of typed dates; a
// null date when the text is no date.
QDate readDate(const QString &Text)
{
    QDate day;
    ReadDateText(Text, &day);
    return day;
}

QString quotedCaption(const QString &Caption)
{
    // A caption Birth becomes "Birth" with double quotes, as the rule messages quote both fields.
    return QLatin1Char('"') + Caption + QLatin1Char('"');
}

} // namespace

TFormPersonModify::TFormPersonModify(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormPersonAdd"));
    setWindowTitle(QStringLiteral("FormPersonAdd"));
    // The size is fixed and the children are placed by absolute geometry, so the layout never
    // reflows.
    setFixedSize(827, 414);
    sbPerson = new QScrollArea(this);
    sbPerson->setObjectName(QStringLiteral("sbPerson"));
    sbPerson->setGeometry(8, 9, 811, 374);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(656, 386, 75, 25);
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setGeometry(744, 386, 75, 25);
    // Enter moves on through the controls; it never presses a button.
    for (QPushButton *b : {btnOK, RzBitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btnOK, &QPushButton::clicked, this, &TFormPersonModify::btnOKClick);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFormPersonModify::RzBitBtn2Click);
}

void TFormPersonModify::showEvent(QShowEvent *Event)
{
    // Centres on the dialog's own screen, falling back to the primary screen, using the frame
    // geometry so the title bar is counted. This happens before the base show handling.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    QDialog::showEvent(Event);
}

void TFormPersonModify::keyPressEvent(QKeyEvent *Event)
{
    // The form sees the keys the controls leave: Enter goes to the next
    // control as Tab does (a memo breaks its line with Ctrl+Enter itself).
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        && !(Event->modifiers() & Qt::ControlModifier)) {
        // focusNextChild follows the tab order. Ctrl+Enter and all other keys go to QDialog, which
        // still closes on Esc.
        focusNextChild();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFormPersonModify::RzBitBtn2Click()
{
    // Saved is reset because the same dialog object may have accepted before.
    Saved = 0;
    reject();
}

const TQvPersonPage *TFormPersonModify::page() const
{
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    // A missing manager or an out-of-range PageIndex gives null, and every field lookup then finds
    // nothing.
    return m && PageIndex >= 0 && PageIndex < m->Pages.size() ? m->Pages.at(PageIndex) : nullptr;
}

const TQvPersonField *TFormPersonModify::fieldOf(const TFieldControl *Control) const
{
    const TQvPersonPage *p = page();
    // Tag 0 marks a control with no field. The tag is compared as decimal text, so tag 42 matches
    // ID "42" but not "042".
    if (!p || !Control || Control->Tag() == 0)
        return nullptr;
    const QString id = QString::number(Control->Tag());
    for (const TQvPersonField *f : p->Fields)
        if (f->ID == id)
            return f;
    return nullptr;
}

void TFormPersonModify::focusControl(QWidget *Widget)
{
    if (!Widget)
        return;
    // Scrolling first brings a field that lies outside the visible part of the scroll area into
    // view before it takes the focus.
    sbPerson->ensureWidgetVisible(Widget);
    Widget->setFocus(Qt::OtherFocusReason);
}

QString TFormPersonModify::ControlValue(const TFieldControl *Control, bool *Checked)
{
    // Checked starts true and is lowered only for the kinds that the format and cross checks skip.
    if (Checked)
        *Checked = true;
    QWidget *w = Control ? Control->Widget() : nullptr;
    // The dictionary edit is an edit too: it is asked first.
    if (qobject_cast<TFieldDicEdit *>(w))
        return Control->DicCode();
    if (auto *edit = qobject_cast<TFieldLineEdit *>(w))
        return TrimText(edit->text());
    if (auto *date = qobject_cast<TFieldDateEdit *>(w))
        return date->text();
    if (Checked)
        *Checked = false;
    if (auto *memo = qobject_cast<TFieldMemo *>(w))
        return TrimText(memo->toPlainText());
    // A null control, a picture or any other widget gives an empty value.
    return QString();
}

bool TFormPersonModify::CheckValues()
{
    // The columns as the server holds them: a value that does not fit is
    // refused here with the focus on its field (the save checks again; a
    // failed read of the columns is reported there).
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Controls whose tag names no field of the page are skipped by every check.
    for (TFieldControl *control : TPersonPageControls::FieldControls(sbPerson)) {
        const TQvPersonField *f = fieldOf(control);
        if (!f)
            continue;
        QWidget *w = control->Widget();
        QString message;
        if (auto *date = qobject_cast<TFieldDateEdit *>(w)) {
            // A refused reading stops the save here. Any other reading has its text normalized
            // before the later checks read the date or its text.
            if (date->reading() == DateReading::Refused)
                message = BadDateMessage(f->textName);
            else
                date->normalizeText();
        } else if (qobject_cast<TFieldLineEdit *>(w) && !qobject_cast<TFieldDicEdit *>(w)
                   && IsNumberType(f->DispType)) {
            const QString value = ControlValue(control);
            if (!value.isEmpty() && !IsNumberText(value, IsWholeNumberType(f->DispType)))
                message = BadNumberMessage(f->textName);
        }
        // Dictionary, date and picture controls are never measured against the column.
        const bool typed = (qobject_cast<TFieldLineEdit *>(w) && !qobject_cast<TFieldDicEdit *>(w))
                           || qobject_cast<TFieldMemo *>(w);
        // Measured as it is saved (a memo without its trailing blanks).
        if (message.isEmpty() && typed && dc && f->saveflag == QLatin1String("1")) {
            auto *memo = qobject_cast<TFieldMemo *>(w);
            try {
                message = dc->ValueRefusal(f->tableID, f->fieldID,
                                           memo ? TrimTrailingText(memo->toPlainText()) : ControlValue(control),
                                           f->textName);
            } catch (const std::exception &) {
                // A throw counts as no refusal, so this control passes.
                message.clear();
            }
        }
        if (!message.isEmpty()) {
            ShowMsg(message, 2);
            focusControl(w);
            return false;
        }
    }
    return true;
}

bool TFormPersonModify::CheckRequired()
{
    for (TFieldControl *control : TPersonPageControls::FieldControls(sbPerson)) {
        const TQvPersonField *f = fieldOf(control);
        // Only fields whose saveRequired is "1" are tested.
        if (!f || f->saveRequired != QLatin1String("1"))
            continue;
        QWidget *w = control->Widget();
        bool empty = false;
        if (auto *date = qobject_cast<TFieldDateEdit *>(w))
            empty = !date->date().isValid();
        else if (qobject_cast<TFieldDicEdit *>(w) || qobject_cast<TFieldLineEdit *>(w) || qobject_cast<TFieldMemo *>(w))
            empty = ControlValue(control).isEmpty();
        if (empty) {
            ShowMsg(QLatin1Char('\'') + f->textName + QStringLiteral("' 不能为空"), 2);
            focusControl(w);
            return false;
        }
    }
    return true;
}

bool TFormPersonModify::CheckFormats()
{
    for (TFieldControl *control : TPersonPageControls::FieldControls(sbPerson)) {
        const TQvPersonField *f = fieldOf(control);
        bool checked = false;
        const QString value = ControlValue(control, &checked);
        // Skipped: no field, memos and pictures (Checked false), no rule, an empty value or an
        // empty caption.
        if (!f || !checked || f->checkType.isEmpty() || value.isEmpty() || f->textName.isEmpty())
            continue;
        bool whole = false;
        // The rule must parse as a whole number, so "5" gives rule 5 while "abc" means no rule.
        const int rule = f->checkType.toInt(&whole);
        if (!whole)
            continue; // no rule
        // The message starts as the caption and is shown as Validate leaves it when the value
        // fails.
        QString message = f->textName;
        if (!Validator.Validate(rule, value, message)) {
            ShowMsg(message, 2);
            focusControl(control->Widget());
            return false;
        }
    }
    return true;
}

bool TFormPersonModify::CheckCrossRules()
{
    for (TFieldControl *control : TPersonPageControls::FieldControls(sbPerson)) {
        const TQvPersonField *f = fieldOf(control);
        bool checked = false;
        const QString value = ControlValue(control, &checked);
        if (!f || !checked || f->formula.isEmpty() || value.isEmpty() || f->textName.isEmpty())
            continue;
        QWidget *failed = nullptr;
        if (!CheckDateRule(f->formula, value, f->textName, &failed)) {
            // The rule may name the other field's control; otherwise this control takes the focus.
            focusControl(failed ? failed : control->Widget());
            return false;
        }
    }
    return true;
}

QString TFormPersonModify::BirthDateFromIDNumber(const QString &Value)
{
    // No digits are checked. A 15-character value with "900307" at characters 7–12 gives
    // "19900307", and an 18-character value with "19900307" at characters 7–14 gives the same.
    if (Value.size() == 15)
        return QStringLiteral("19") + Value.mid(6, 6);
    if (Value.size() == 18)
        return Value.mid(6, 8);
    return QString();
}

bool TFormPersonModify::GetOtherFieldValue(const QString &TableID, const QString &FieldID, QString &Caption,
                                           QString &Value, QWidget **Control) const
{
    // The outputs are emptied first, so a false result leaves them empty.
    Caption.clear();
    Value.clear();
    const TQvPersonPage *p = page();
    if (!p)
        return false;
    const TQvPersonField *other = nullptr;
    for (const TQvPersonField *f : p->Fields)
        if (f->tableID == TableID && f->fieldID == FieldID) {
            other = f;
            break;
        }
    if (!other)
        return false;
    bool whole = false;
    const int tag = other->ID.toInt(&whole);
    // The found field's ID must parse as a non-zero integer to locate its control by tag.
    QWidget *w = whole && tag != 0 ? TPersonPageControls::ControlByTag(sbPerson, tag) : nullptr;
    TFieldControl *control = TFieldControl::Of(w);
    if (!control)
        return false;
    Caption = other->textName;
    // A memo or plain edit gives its trimmed text, and a picture gives an empty text.
    if (auto *date = qobject_cast<TFieldDateEdit *>(w))
        Value = date->text();
    else if (qobject_cast<TFieldDicEdit *>(w))
        Value = control->DicCode();
    else
        Value = TrimText(control->ValueText());
    if (Control)
        *Control = w;
    return true;
}

bool TFormPersonModify::CheckDateRule(const QString &Formula, const QString &Value, const QString &Caption,
                                      QWidget **Failed)
{
    if (Failed)
        *Failed = nullptr;
    // "1;T;F" gives kind 1 against field F of table T. Fewer than three items, or a kind other
    // than 0 or 1, means no rule and passes; items after the third are ignored.
    const QStringList items = Formula.split(u';');
    if (items.size() < 3)
        return true;
    bool whole = false;
    const int kind = items.at(0).trimmed().toInt(&whole);
    if (!whole || (kind != 0 && kind != 1))
        return true;
    QString caption2;
    QString value2;
    QWidget *other = nullptr;
    // A missing other field, or an empty caption or value for it, passes the rule.
    if (!GetOtherFieldValue(items.at(1), items.at(2), caption2, value2, &other) || caption2.isEmpty()
        || value2.isEmpty())
        return true;

    // A text that is no date stops the save: the operator corrects it.
    const auto unreadable = [&](const QString &Name, const QString &Text, QWidget *Where) {
        ShowMsg(quotedCaption(Name) + QStringLiteral("中日期:[") + Text + QStringLiteral("]不是有效的日期"), 2);
        if (Failed)
            *Failed = Where;
        return false;
    };
    const QDate date2 = readDate(value2);
    // An unreadable other date refuses and names the other field's control for the focus.
    if (!date2.isValid())
        return unreadable(caption2, value2, other);
    // Both dates are compared as fixed-width yyyyMMdd text, so text order equals date order.
    const QString d2 = date2.toString(QStringLiteral("yyyyMMdd"));
    const QString head = QStringLiteral("数据审核时发现错误:\r\n") + quotedCaption(Caption) + QStringLiteral("中日期:[")
                         + Value;
    if (kind == 0) {
        // Kind 0 does not read Value as a date: it compares the other date with the birth date cut
        // from Value, and any other length gives an empty text that never matches. A mismatch
        // returns the operator's answer.
        if (d2 == BirthDateFromIDNumber(Value))
            return true;
        return ShowMsg(head + QStringLiteral("]与") + quotedCaption(caption2) + QStringLiteral("中日期:[") + value2
                           + QStringLiteral("]不相符, 忽略并继续保存吗"),
                       3);
    }
    const QDate date = readDate(Value);
    // Failed stays null here, so the caller focuses the rule's own control.
    if (!date.isValid())
        return unreadable(Caption, Value, nullptr);
    // With the other date 20200101 and the value 20191231, "20200101" > "20191231", so the
    // operator is asked; equal dates pass.
    if (d2 > date.toString(QStringLiteral("yyyyMMdd")))
        return ShowMsg(head + QStringLiteral("]不能小于") + quotedCaption(caption2) + QStringLiteral("中日期:[")
                           + value2 + QStringLiteral("], 忽略并继续保存吗"),
                       3);
    return true;
}

void TFormPersonModify::btnOKClick()
{
    // The checks short-circuit in this order, and any refusal keeps the dialog open with nothing
    // written.
    if (!CheckValues() || !CheckRequired() || !CheckFormats() || !CheckCrossRules())
        return;
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Without a data centre nothing is saved. Mode 1 tells the save that the row is changed rather
    // than added.
    const bool saved = dc && dc->SavePersonPage(TPersonPageControls::FieldEditors(sbPerson), CurInfo, PageIndex,
                                                Mode == 1, RowIndex, QueryConfig);
    if (saved) {
        QString error;
        // The unit-name update runs only when RegUnitType is 0 and the record was saved; otherwise
        // error stays empty and success is reported.
        if (SysVar.RegUnitType == 0) {
            // A single registered person: the unit takes the person's name.
            // With more than one basic row the sub-select has several values
            // and the server refuses; the record itself stays saved.
            dc->ExecSqlGetError(QStringLiteral("update org_unit set unit_name = (select A0101 from a01)"), error);
        }
        if (error.isEmpty())
            ShowMsg(QStringLiteral("保存成功"), 2);
        else
            ShowMsg(QStringLiteral("单位名称更新失败: ") + error, 1);
    }
    // Also after a failed save (which has shown its message): the editor
    // reloads what is stored.
    Saved = 1;
    // The editor sees Saved 1 and an accepted dialog.
    accept();
}
