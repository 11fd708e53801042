#pragma once

#include "TQvBaseSingleton.h"

#include <QStringList>

#include <memory>

class IMyHello;

// The first-run download: the system tables fetched from the web service and
// put into the local database in one transaction.
class TWebDataCenter : public TQvBaseSingleton
{
public:
    TWebDataCenter();
    ~TWebDataCenter() override;

    // The tables, in the order they are fetched and imported.
    static QStringList DownloadTables();

    // Fetches every table first, so that an unreachable or failing service
    // changes nothing ("远程服务器连接不成功，请重试\n\n详细：" and false); each
    // reply is read within the budget of a received file (MaxReceiveHeldMB)
    // and its packet kept in a scratch file until the import. Then
    // clears the system tables and imports each table that came with rows, in
    // one transaction, one table at a time (its packet and its rows within
    // the budget); a failure rolls all of it back, is shown, and gives
    // false. Only after the commit is the installation marked initialised.
    bool DownloadInitData();

    std::shared_ptr<IMyHello> Service;
};

// The registry's instance.
TWebDataCenter *WebDataCenterInstance();
