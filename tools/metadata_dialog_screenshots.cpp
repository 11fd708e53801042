// Pictures of the metadata dialog and the formula editor for the
// documentation: the dialog's field tab modifying the basic table's field
// "性别" (its dictionary, default, input format and data audit filled from
// the database), and the formula editor building a formula of three items.
// Run under xvfb-run with a program folder whose config.dat reaches a
// database with the seed:
//   metadata_dialog_screenshots <program folder> <field.png> <formula.png>
// Nothing is saved.
#include "ToolSession.h"
#include "TBaseDataCenter.h"
#include "TFormAddBackConfig.h"
#include "TFormBackConfigCalculate.h"
#include "TFormDic.h"
#include "TMessageBoxSink.h"
#include "TSysVar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <field.png> <formula.png>\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    TBaseDataCenter *dc = SysVar.DataCenter;

    // As the designer opens a field of a01 for a modify.
    TFormAddBackConfig field;
    field.Kind = TFormAddBackConfig::KindField;
    field.IsEdit = 1;
    field.TableID = QStringLiteral("a01");
    field.FieldID = QStringLiteral("A0102");
    field.CheckTableID = QStringLiteral("a01");
    field.CheckFieldID = QStringLiteral("A0101");
    field.edtFName->setText(QStringLiteral("性别"));
    field.edtFType->setCurrentIndex(0);
    field.edtFlength->setText(QStringLiteral("20"));
    field.edtFdescription->setText(QStringLiteral("人员的性别"));
    field.SetFieldDictionary(QStringLiteral("XB"), dc->GetDicDescription(QStringLiteral("XB")));
    SetDicControl(field.edtDefaultValue, QStringLiteral("1"), dc->GetDicItemText(QStringLiteral("XB"), QStringLiteral("1")));
    QStringList codes, texts;
    if (dc->GetDicItems(QStringLiteral("GSYZFF"), codes, texts) && !codes.isEmpty())
        SetDicControl(field.edtCheckType, codes.first(), texts.first());
    if (dc->GetDicItems(QStringLiteral("SJSH"), codes, texts) && !codes.isEmpty())
        SetDicControl(field.edtAuditType, codes.first(), texts.first());
    field.cbFsaveRequired->setChecked(true);
    field.ceFExportDisp->setChecked(true);
    field.edtFsort->setText(QStringLiteral("2"));
    field.resize(520, 640);
    field.show();
    wait(800);
    if (!field.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    TFormBackConfigCalculate formula;
    formula.cbFieldName->addItems({QStringLiteral("基本工资"), QStringLiteral("津贴"), QStringLiteral("扣款"),
                                   QStringLiteral("应发工资")});
    formula.cbFieldName->setCurrentIndex(0);
    formula.labDescField->setText(QStringLiteral("应发工资="));
    formula.memExpress->setPlainText(QStringLiteral("([基本工资]+[津贴])*1.5-[扣款]"));
    formula.cbFieldName->setCurrentIndex(1);
    formula.show();
    wait(800);
    return formula.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
