/*
 * Returns the single shared data centre for the configured database type, so every caller works
 * through the same MySQL or SQL Server instance.
 */
#include "TDataCenterFactory.h"

#include "EDatabaseError.h"
#include "TMySQLDataCenter.h"
#include "TQvSingletonFactory.h"
#include "TSqlServerDataCenter.h"
#include "TSysVar.h"

TBaseDataCenter *TDataCenterFactory::GetDataCenter()
{
    switch (SysVar.DataBaseType) {
    case 1: return TQvSingletonFactory::GetInstance<TMySQLDataCenter>();
    case 2: return TQvSingletonFactory::GetInstance<TSqlServerDataCenter>();
    default: throw EDatabaseError(QString::fromUtf8("不能识别的数据库类型"));
    }
}

// Each call reads SysVar.DataBaseType again, so a changed type yields the other instance.
TBaseDataCenter *DataCenterInstance()
{
    return TDataCenterFactory::GetDataCenter();
}
