#pragma once

#include "DataCenterTestSupport.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <memory>
#include <stdexcept>

namespace qvtest {

// A MySQL data centre connected to the test schema of db.
inline std::unique_ptr<TBaseDataCenter> openDataCenter(const TestDb &db)
{
    SysVar.ConnectionString = connectionTextFor(db.schema());
    auto dc = std::make_unique<TMySQLDataCenter>();
    QString error;
    dc->Connect(error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return dc;
}

} // namespace qvtest
