#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class TIdName;
class TreeListModel;

// The ways into the report preview, for the person editor, the complex query
// and the searchers. Messages go through the message routine (kind 2 unless
// told); a statement error while filling is shown as kind 1.

// The basic-information report "00000001" of a person, when both IDs are
// given (otherwise nothing at all happens).
void ShowPersonInfoReport(const QString &UnitID, const QString &PersonID);
// Opens the preview of a module for a person, modally. Kind is the window's
// mode: 1 basic information (caption "人员基本信息", with the report chooser),
// otherwise the caption is Title. Empty IDs (after trimming): "单位ID为空",
// "人员ID为空", "模块ID为空".
void ShowPersonReport(const QString &UnitID, const QString &PersonID, const QString &ModuleID,
                      const QString &Title, int Kind);
// The same for a unit report of the units UnitIDs (keys as they are, bound one
// by one; empty keys left out); no person.
void ShowUnitReport(const QStringList &UnitIDs, const QString &ModuleID, int Kind, const QString &Title);

// Batch print of the checked persons of a person list (see
// CollectCheckedPersons) with the module chosen in ReportCombo (a list that
// TBaseDataCenter::FillModuleCombo filled), after the question
// "确定要批量打印吗" (kind 3). No module or no checked person:
// "请勾选要打印的人员信息".
void PrintCheckedPersons(const TreeListModel *Tree, const QComboBox *ReportCombo, bool FromColumns);
// The same with the chosen module's record (null: none chosen).
void PrintCheckedPersons(const TreeListModel *Tree, const TIdName *Module, bool FromColumns);
// Prints the module once per person: UnitIDs[i] and PersonIDs[i] are the
// unit and the person of the i-th report. Every sheet is printed, or in debug
// mode shown in the print preview. "没有要打印的人员" without persons; the
// batch stops at the first template, data or statement failure, and at the
// first print that fails ("打印出错! 详细:" with the reason, kind 1).
void PrintPersonReports(const QString &ModuleID, const QStringList &UnitIDs, const QStringList &PersonIDs,
                        const QString &Caption);
