#pragma once

class TBaseDataCenter;

// Picks the data centre of the configured database type (SysVar.DataBaseType):
// 1 the registry's TMySQLDataCenter, 2 its TSqlServerDataCenter; any other value
// throws EDatabaseError "不能识别的数据库类型".
class TDataCenterFactory
{
public:
    static TBaseDataCenter *GetDataCenter();
};

TBaseDataCenter *DataCenterInstance();
