#pragma once

// A seam for the benchmarks: what a data centre runs, so that a raw side can
// replay exactly what an operation ran rather than a copy written beside it.

#include "DataCenterSql.h"

#include <QString>
#include <QVariant>

#include <functional>

class TBaseDataCenter;

// Called, whatever the mode, with every statement given to RecordSql as it
// runs, with all its bound values (the recorder shortens long value lists):
// the runner's runs and reads, and the steps of a sequence or of a row batch
// as their callers record them. A statement recorded with a trace prefix
// comes as "<prefix> >> <statement>". Empty (the default): nothing is called.
using TStatementRecorded = std::function<void(TBaseDataCenter &Dc, const QString &Sql, const QVariantList &Values)>;
TStatementRecorded &StatementRecordedSeam();

// The statement's text as Dc's connection sends it, its values written in by
// the runner's own binding; empty when the server would bind them.
QString BoundStatementText(TBaseDataCenter &Dc, const TSqlStatement &Statement);
