#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DataPacket;

// The two requests of the online report, run on the user-interface thread:
// the reporting server's address is taken from the settings record and
// resolved here, then one TClientManager asks the dispatcher and the
// processing server and is waited for. ErrorText is empty on success.

// $61 := ParamList joined by ";", $63 := Param1List joined by ";". A select
// reply's data sets are copied into ReplyDataSets in order.
void RunSelectRequest(const QString &CommandName, const QStringList &ParamList, const QStringList &Param1List,
                      QString &ErrorText, const QList<DataPacket *> &ReplyDataSets);

// $61 := EntryList joined by ";", then ";", then ParamList joined by "&";
// $63 := TableNames joined by ";"; one $60 per data set, in order.
void RunReportRequest(const QString &CommandName, const QStringList &EntryList, const QStringList &ParamList,
                      QString &ErrorText, const QList<const DataPacket *> &UploadDataSets,
                      const QStringList &TableNames);

// Joins Items, a separator before an item only when the text so far is not
// empty: leading empty items vanish, later ones leave empty fields.
QString JoinRequestList(const QStringList &Items, const QString &Separator);

// Opens the server settings dialog in the given mode (0 here) and returns
// whether it saved; the shell installs it at start-up. Returns the previous one.
using TServerConfigOpener = std::function<bool(int Mode)>;
TServerConfigOpener SetServerConfigOpener(TServerConfigOpener Opener);
// Opens it through the installed opener; false when none is installed.
bool OpenServerConfig(int Mode);
