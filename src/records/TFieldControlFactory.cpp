#include "TFieldControlFactory.h"

#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TQvPersonField.h"

QFont TFieldControlFactory::GeneratedFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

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
    if (Kind != Memo && Kind != Image)
        w->setFixedHeight(EditHeight);
    return control;
}

TFieldControlFactory::Control TFieldControlFactory::PersonEditControl(const TQvPersonField &Field, bool Editable)
{
    if (Editable && Field.DispType.toLower() == QLatin1String("datetime"))
        return DateEdit;
    if (Editable && !Field.dicID.isEmpty())
        return DicEdit;
    return LineEdit;
}
