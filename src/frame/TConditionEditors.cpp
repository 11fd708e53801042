/*
 * Lays out a caption and a value editor for each search condition on a scroll box's content
 * widget, and reads the values back into the conditions. build serves both layout variants. Each
 * editor carries its condition's position in Config.Wheres as a property, and ConditionEditor
 * finds editors by it. ReadConditionValues therefore expects the conditions in the same order as
 * when the box was built. Reading stops at the first refused value; the conditions before it have
 * already been updated.
 */
#include "TConditionEditors.h"

#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "MessageRoutine.h"
#include "TColumnRoom.h"
#include "TFormDic.h"
#include "TQueryConfig.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVariant>

#include <algorithm>

namespace {

// Key of the property that ties an editor back to its condition's index in Config.Wheres.
const char *const IndexProperty = "conditionIndex";
// Set on the editor of a condition on an integer column: it takes only a number.
const char *const WholeNumberProperty = "wholeNumber";
// Layout in pixels: each line is 30 high, lines start 10 from the left, and editors are 120 wide.
constexpr int LineHeight = 30;
constexpr int FirstLeft = 10;
constexpr int EditorWidth = 120;

// Returns the box's content widget, first giving the box a new empty one if it has none; the box
// owns it from then on.
QWidget *contentOf(QScrollArea *box)
{
    QWidget *content = box->widget();
    if (!content) {
        content = new QWidget;
        box->setWidget(content);
    }
    return content;
}

// The widget kinds that build creates, and so frees on a plain rebuild; other direct children of
// the content stay.
bool isEditorOrLabel(const QWidget *w)
{
    return qobject_cast<const TConditionDicEdit *>(w) || qobject_cast<const TConditionDateEdit *>(w)
           || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QLabel *>(w);
}

} // namespace

void TConditionEditors::BuildConditionEditors(QScrollArea *ScrollBox, const TQueryConfig &Config)
{
    build(ScrollBox, Config, false, 10, nullptr, nullptr);
}

void TConditionEditors::BuildConditionEditorsAt(QScrollArea *ScrollBox, const TQueryConfig &Config, int &Left,
                                                int &Top)
{
    build(ScrollBox, Config, true, 4, &Left, &Top);
}

void TConditionEditors::build(QScrollArea *ScrollBox, const TQueryConfig &Config, bool FreeAll, int FirstTop,
                              int *Left, int *Top)
{
    if (!ScrollBox || Config.Wheres.isEmpty())
        return;
    QWidget *content = contentOf(ScrollBox);
    const QList<QWidget *> old = content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Freed in reverse child order. With FreeAll false only editors and captions go; with it true
    // every direct child does.
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        if (FreeAll || isEditorOrLabel(*it))
            delete *it;

    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    // placed counts the conditions on the current line, and right tracks the furthest line end for
    // the content size.
    int top = FirstTop, left = FirstLeft, placed = 0, right = 0;
    for (int i = 0; i < Config.Wheres.size(); ++i) {
        const TWhereRecord &w = Config.Wheres.at(i);
        // After three conditions a new line starts. With FirstTop 10, conditions 0 to 2 sit at top
        // 10 and condition 3 at top 40, left 10.
        if (placed == 3) {
            top += LineHeight;
            left = FirstLeft;
            placed = 0;
        }
        ++placed;
        QWidget *editor = nullptr;
        if (!w.dicID.isEmpty()) {
            editor = new TConditionDicEdit(w.dicID, content);
        } else if (w.fieldType == QStringLiteral("datetime")) {
            editor = new TConditionDateEdit(content);
        } else if (w.fieldType == QStringLiteral("varchar") || w.fieldType == QStringLiteral("integer")
                   || w.fieldType == QStringLiteral("int")) {
            auto *edit = new QLineEdit(content);
            edit->setFrame(true);
            // The "integer" and "int" editors are flagged so that EditorValue checks their text as
            // a whole number.
            if (w.fieldType != QStringLiteral("varchar"))
                edit->setProperty(WholeNumberProperty, true);
            editor = edit;
        } else {
            continue; // no editor: the condition never takes part
        }
        auto *label = new QLabel(w.name, content);
        label->setFont(font);
        label->setAutoFillBackground(false);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->adjustSize();
        // The caption sits 3 pixels below the editor's top.
        label->move(left, top + 3);
        label->show();
        // The editor starts at least 72 pixels after the caption's left. A 40-wide caption at left
        // 10 puts the editor at 82 (max(72, 50)); a 90-wide one puts it at 110.
        left = label->x() + std::max(72, label->width() + 10);

        editor->setObjectName(w.fieldID);
        editor->setProperty(IndexProperty, i);
        // The editor's height is its own size hint; only its width is fixed.
        editor->setGeometry(left, top, EditorWidth, editor->sizeHint().height());
        editor->show();
        // The next caption starts 30 pixels after this editor: an editor at 82 ends at 202, so the
        // next caption goes at 232.
        left = editor->x() + editor->width() + 30;
        right = std::max(right, left);
    }
    // The content only ever grows, so a rebuild with fewer conditions keeps the old scroll extent.
    // The height covers the last line.
    content->resize(std::max(content->width(), right), std::max(content->height(), top + LineHeight));
    // Left and Top are where the last line continues: 30 pixels past its last editor, on that
    // line's top.
    if (Left)
        *Left = left;
    if (Top)
        *Top = top;
}

QWidget *TConditionEditors::ConditionEditor(QScrollArea *ScrollBox, int Index)
{
    if (!ScrollBox || !ScrollBox->widget())
        return nullptr;
    // A linear search over direct children. Captions have no index property and are skipped; the
    // first editor with a matching index wins.
    const QList<QWidget *> children = ScrollBox->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children) {
        const QVariant v = w->property(IndexProperty);
        if (v.isValid() && v.toInt() == Index)
            return w;
    }
    return nullptr;
}

bool TConditionEditors::ReadConditionValues(QScrollArea *ScrollBox, TQueryConfig &Config)
{
    for (int i = 0; i < Config.Wheres.size(); ++i) {
        QString value;
        // A condition without an editor passes null here, which EditorValue reads as an accepted
        // empty value.
        if (!EditorValue(ConditionEditor(ScrollBox, i), Config.Wheres.at(i).name, value))
            return false;
        // A value is written only once it is accepted.
        Config.Wheres[i].value = value;
    }
    return true;
}

bool TConditionEditors::EditorValue(QWidget *Editor, const QString &Caption, QString &Value)
{
    Value.clear();
    // The dictionary editor is tested before the plain QLineEdit because it derives from QLineEdit
    // and would otherwise be read as its shown text.
    if (auto *dic = qobject_cast<TConditionDicEdit *>(Editor)) {
        // The value is the item code kept in the tool tip, not the text shown.
        Value = DicControlCode(dic);
    } else if (auto *date = qobject_cast<TConditionDateEdit *>(Editor)) {
        if (!DateEditorValue(date, Value)) {
            RefuseDate(date, Caption);
            return false;
        }
    } else if (auto *edit = qobject_cast<QLineEdit *>(Editor)) {
        // A number condition compares a number: a text such as "abc" would
        // match the zeros.
        if (edit->property(WholeNumberProperty).toBool()) {
            // A non-empty refusal text means the text is no whole number; an empty one accepts it.
            const QString refusal = TColumnRoom::Integer().Refusal(edit->text(), Caption);
            if (!refusal.isEmpty()) {
                ShowMsg(refusal, 2);
                edit->setFocus();
                return false;
            }
        }
        Value = edit->text();
    }
    return true;
}

bool TConditionEditors::DateEditorValue(const TNullableDateEdit *Editor, QString &Value)
{
    Value.clear();
    // A null editor counts as an empty, accepted date.
    if (!Editor)
        return true;
    QDate day;
    // A day gives its formatted text, Refused fails, and any other reading succeeds with an empty
    // value.
    const DateReading r = ReadDateText(Editor->text(), &day);
    if (r == DateReading::Day)
        Value = day.toString(TNullableDateEdit::DateFormat());
    return r != DateReading::Refused;
}

void TConditionEditors::RefuseDate(QWidget *Editor, const QString &Caption)
{
    ShowMsg(BadDateMessage(Caption), 2);
    if (Editor)
        Editor->setFocus();
}

int TConditionEditors::DicEditorButtonClick(QWidget *Sender)
{
    auto *edit = qobject_cast<TConditionDicEdit *>(Sender);
    if (!edit)
        return TFormDic::mrCancel;
    // Returns the picker's result. A sender that is not a dictionary editor gets mrCancel without
    // a picker being shown. A null DataCenter falls back to the run's data centre.
    return ChooseDicItem(edit->DicID(), edit, edit->DataCenter);
}
