/*
 * Builds the field controls of the generated forms and measures ID-number edits. Create allocates
 * the widget class for a Control kind, then gives it the generated font and its tag, and fixes the
 * height of the single-line kinds. PersonEditControl picks the kind from a person field's display
 * type and dictionary, and WidthForIdNumber asks the edit's own style for the outer width around a
 * measured sample text.
 */
#include "TFieldControlFactory.h"

#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TQvPersonField.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

QFont TFieldControlFactory::GeneratedFont()
{
    // The family is asked for by name; when it is not installed Qt substitutes another, which is
    // why widths are measured with the edit's actual font.
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

int TFieldControlFactory::WidthForIdNumber(const QLineEdit *Edit, int Characters)
{
    // A zero or negative count measures nothing and returns width 0.
    if (Characters <= 0)
        return 0;
    const QFontMetrics fm(Edit->font());
    // The sample is Characters-1 zeros followed by an "X": 18 gives seventeen "0" then "X", so the
    // last position is measured as the letter.
    const QString number = QString(Characters - 1, u'0') + u'X';
    const QMargins text = Edit->textMargins();
    const QMargins contents = Edit->contentsMargins();
    // The line edit keeps 2 pixels clear on each side of its text.
    const int inner = fm.horizontalAdvance(number) + 2 * 2 + text.left() + text.right() + contents.left() +
                      contents.right();
    // The option carries the edit's state and frame width, so the style's sizeFromContents adds
    // the same frame and padding a line edit of this kind gets; a frameless edit is given line
    // width 0. Only the width of the result is returned; EditHeight just fills the height.
    QStyleOptionFrame option;
    option.initFrom(Edit);
    option.lineWidth = Edit->hasFrame() ? Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, EditHeight), Edit).width();
}

// Each kind is created with Parent as its Qt parent, which deletes it together with itself when
// Parent is not null.
TFieldControl *TFieldControlFactory::Create(Control Kind, int Tag, QWidget *Parent, const QString &DicID)
{
    TFieldControl *control = nullptr;
    switch (Kind) {
    case DateEdit: control = new TFieldDateEdit(Parent); break;
    case DicEdit: control = new TFieldDicEdit(DicID, Parent); break;
    case LineEdit: control = new TFieldLineEdit(Parent); break;
    case Memo: control = new TFieldMemo(Parent); break;
    case Image: control = new TFieldImage(Parent); break;
    }
    QWidget *w = control->Widget();
    w->setFont(GeneratedFont());
    control->SetTag(Tag);
    // Memos and images keep a free height for the caller to set; the other kinds are fixed at
    // EditHeight (21).
    if (Kind != Memo && Kind != Image)
        w->setFixedHeight(EditHeight);
    return control;
}

TFieldControlFactory::Control TFieldControlFactory::PersonEditControl(const TQvPersonField &Field, bool Editable)
{
    // The type is compared in lower case, so "DateTime" also matches. The date test comes first:
    // an editable datetime field with a dictionary still gets a date edit. A field that is not
    // editable always gets a plain edit, whatever its type.
    if (Editable && Field.DispType.toLower() == QLatin1String("datetime"))
        return DateEdit;
    if (Editable && !Field.dicID.isEmpty())
        return DicEdit;
    return LineEdit;
}
