#pragma once

#include "MetadataTestSupport.h"
#include "TQvReportPreview.h"

namespace reporttest {

// A connected data centre on a fresh schema whose report cache is the
// program's cache (ReportPreview) and whose data centre is the program's.
struct ReportFixture : metatest::MetaFixture
{
    explicit ReportFixture(qvtest::TestDb::Content content = qvtest::TestDb::Schema) : MetaFixture(content)
    {
        savedCache = ReportPreview;
        savedDataCenter = SysVar.DataCenter;
        ReportPreview = &cache;
        SysVar.DataCenter = dc.get();
    }
    ~ReportFixture()
    {
        ReportPreview = savedCache;
        SysVar.DataCenter = savedDataCenter;
    }

    TQvReportPreview cache;
    TQvReportPreview *savedCache = nullptr;
    TBaseDataCenter *savedDataCenter = nullptr;
};

} // namespace reporttest
