#pragma once

#include "DataPacket.h"
#include "TOnlineReportTab.h"
#include "TSqlStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class TBaseDataCenter;
class TServerUnitTreeModel;
class TreeListNode;

// What the operator chose in the online report window.
struct TOnlineReportChoice
{
    bool HasLocalUnit = false;
    QString LocalUnitID;            // the local node's Unit_ID
    bool LocalHasChildren = false;  // the local node has child nodes
    bool HasServerUnit = false;
    QString ServerUnitID;           // the server node's unit_ID
    QString ServerParentID;         // its Parent_ID
    QString ServerUserID;           // its FUserID
    QString ServerPassword;         // its FPassWord
    bool IncludeSub = false;        // "包括子单位数据"
    bool Rebuild = false;           // "重新建立服务端子单位树"
    QList<TOnlineReportTab> Tabs;
};

// The upload of the online report window, without the window: checks the
// choice and the conditions, asks, reads the unit rows, the unsent change
// orders and each report table into data sets, sends them to the reporting
// server and, when it accepts, marks exactly the rows it sent as reported in
// one transaction. Messages and questions go through the message routine.
class TOnlineReportUpload
{
public:
    enum class Outcome {
        Stopped,    // a choice or condition is missing (Stop tells which)
        Cancelled,  // the operator said No
        Failed,     // reading or sending failed ("上传失败，详细：")
        Refused,    // the server answered with an error text; nothing marked
        MarkFailed, // the marking failed and was rolled back
        Done
    };

    explicit TOnlineReportUpload(TBaseDataCenter &Dc) : m_dc(Dc) {}

    // Steps in order: Prepare, the report request, MarkSent, with their messages.
    Outcome Run(const TOnlineReportChoice &Choice);
    // The checks, the questions and the reads: Done when the data sets, the
    // request texts and the queued updates are ready to be sent.
    Outcome Prepare(const TOnlineReportChoice &Choice);
    // Runs the queued updates in one transaction; a failure rolls back and
    // throws (EDatabaseError). A sent row is marked only while it is still as
    // it was read (read again under a lock and compared): a row another
    // clerk saved in between keeps its unsent mark and goes next time.
    void MarkSent();

    // Appends the IDs of every unit below UnitID (depth first, each once) to
    // IdList, read with one statement and walked in memory.
    static void CollectSubUnitIds(TBaseDataCenter &Dc, const QString &UnitID, QStringList &IdList);

    // Fills the server tree: ParentID "-1" the top level (Node null), any other
    // the children of Node. False after a message when the server refused or
    // sent no row.
    static bool FetchServerUnits(TServerUnitTreeModel &Tree, TreeListNode *Node, const QString &ParentID,
                                 const QString &UserName, const QString &Password);

    // What the last run made (for the window's focus and for tests).
    TOnlineReportStop Stop;
    QStringList Entries;
    QStringList Parameters;
    QStringList TableNames;
    QList<DataPacket> DataSets;
    QList<TSqlStatement> Updates;
    // The rows of a table to mark as sent: their keys, and the data set that
    // holds them as read (DataSet -1: AsRead holds them, the data set sent
    // being an edited copy); KeyField the column of the keys.
    struct TSentRows
    {
        QString Table;
        QStringList Keys;
        qsizetype DataSet = -1;
        QString KeyField = QStringLiteral("ID");
        DataPacket AsRead;
    };
    QList<TSentRows> Sent;

private:
    bool readUnits(const TOnlineReportChoice &Choice, const QStringList &Units, bool &SendAll, QString &Rebuild);
    void readOrders();
    void readTable(const TOnlineReportTab &Tab, const QStringList &Units, bool SendAll);
    void readPieces(const QString &Head, const QStringList &Keys, const TSqlStatement &Tail, DataPacket &Into);
    void queueUnitUpdates(const QList<std::pair<QString, QString>> &Units);
    void queueMarking(const QString &Table, const QStringList &Keys);
    void markUnchanged(const TSentRows &Rows);

    TBaseDataCenter &m_dc;
};
