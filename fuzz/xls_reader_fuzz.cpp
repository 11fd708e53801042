// libFuzzer target for the .xls reader (freexl behind it): imported workbooks
// and templates in the older binary form. Every input is a whole file. Besides
// the sanitizers' findings a run fails when a refusal gives no reason or
// changes the workbook, or when what was read does not come back the same
// through our byte form.
//
// freexl runs in a child process of the reader. What the sanitizers find in
// there (freexl's own faults on damaged files) ends that child only, which the
// reader reports as a refusal; the child must not write a finding of its own,
// so it leaves libFuzzer's crash handling behind.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "Workbook.h"
#include "XlsReader.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

// The replay of the test run is built without the sanitizers.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_FUZZ_SANITIZED 1
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace {

void fail(const char *why) { failRun("xls reader", why); }

#ifdef QV_FUZZ_SANITIZED
void childEnds() { ::_exit(3); }
#endif

void inChild()
{
#ifdef QV_FUZZ_SANITIZED
    __sanitizer_set_death_callback(childEnds);
#endif
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        ::signal(sig, SIG_DFL);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    pthread_atfork(nullptr, nullptr, inChild);
    return 0;
}

// freexl 1.0.6 itself loses a small block (192 bytes) on some damaged files,
// whatever its caller does; leaks of everything else are still findings.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfreexl.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzScratchFolder("xls") + QStringLiteral("/in.xls");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }
    Workbook book;
    book.SetCellString(1, 1, 0, QStringLiteral("before"));
    const QByteArray before = book.SaveToBuffer();
    QString error;
    if (!XlsReader::read(path, book, &error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        if (book.SaveToBuffer() != before)
            fail("a refused file changed the workbook");
        return 0;
    }
    const QByteArray encoded = book.SaveToBuffer();
    Workbook copy;
    if (!copy.ReadFromBuffer(encoded) || copy.SaveToBuffer() != encoded)
        fail("what was read does not come back through our byte form");
    return 0;
}
