#include "XlsReader.h"

#include "ReaderBudget.h"
#include "Workbook.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// freexl is read in a child process of its own (see XlsReader.h): what it
// finds comes back through a pipe as records, which this side checks as it
// would any file from outside.
//   'S' sheet:  u32 name length, name (UTF-8), u32 rows, u16 columns
//   'C' cell:   u32 row, u16 column, u8 kind (1 number, 2 text),
//               then f64, or u32 length and the text (UTF-8)
//   'F' failure: u8 what (Open, Info, NoSheet, TooManySheets, Sheet, Size,
//               Cell), u32 code or sheet, u32 row, u32 column
//   'D' done
constexpr int ChildSilenceMs = 60000;

enum Failure : quint8 { OpenFailed = 1, InfoFailed, NoSheet, TooManySheets, SheetFailed, BadSize, CellFailed };

std::atomic<qint64> g_childMemoryBytes{XlsReader::DefaultChildMemoryBytes};

// The child's address space as it starts (a copy of the parent's), from
// /proc/self/statm; 0 when it cannot be read. Only system calls: the child
// of a threaded parent.
quint64 addressSpaceNow()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    quint64 pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + quint64(text[i] - '0');
    return pages * quint64(::sysconf(_SC_PAGESIZE));
}

// The child's exit status when freexl broke down after an allocation failed
// (it does not check every one): the limit, not a damaged file.
constexpr int StarvedExit = 3;

extern "C" void starvedOrCrashed(int Signal)
{
    if (errno == ENOMEM)
        ::_exit(StarvedExit);
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

// Past the limit freexl's allocations fail (FREEXL_INSUFFICIENT_MEMORY).
void limitAddressSpace(quint64 Growth)
{
    for (const int s : {SIGSEGV, SIGBUS, SIGABRT})
        ::signal(s, starvedOrCrashed);
    const quint64 now = addressSpaceNow();
    if (now == 0)
        return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(now + Growth);
    ::setrlimit(RLIMIT_AS, &limit);
}

QString memoryError(quint64 Growth)
{
    return QStringLiteral("不是可读取的.xls工作簿(读取所需的内存超过上限%1 MB)").arg(Growth / (1024 * 1024));
}

class Handle
{
public:
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
    const void *h = nullptr;
};

QString freexlError(int code)
{
    return QStringLiteral("不是可读取的.xls工作簿(freexl错误%1)").arg(code);
}

quint32 le(const QByteArray &Bytes, qsizetype At, int Width)
{
    quint32 v = 0;
    for (int i = Width - 1; i >= 0; --i)
        v = (v << 8) | uchar(Bytes.at(At + i));
    return v;
}

// freexl converts the names of the directory entries it looks through by the
// length each entry states, without holding it to the entry's 64-byte name
// field: a damaged length makes it read up to 64 KB past its buffer. It looks
// only at the first directory sector (up to 4 or 32 entries), found as
// (directory start + 1) × sector size in 32 bits, as freexl computes it. A
// file whose header freexl refuses anyway is left to freexl.
bool directoryNamesFit(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray header = f.read(512);
    if (header.size() < 512 || !header.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return true;
    const quint32 shift = le(header, 0x1E, 2);
    if (shift != 9 && shift != 12)
        return true;
    const quint32 sectorSize = 1u << shift;
    const quint32 where = (le(header, 0x30, 4) + 1u) * sectorSize;
    if (!f.seek(qint64(where)))
        return true;
    const QByteArray block = f.read(sectorSize);
    if (block.size() != qsizetype(sectorSize))
        return true;
    for (qsizetype entry = 0; entry + 128 <= block.size(); entry += 128)
        if (le(block, entry + 0x40, 2) > 64)
            return false;
    return true;
}

// The child's side: writes everything it reads to Fd and ends; never returns.
class ChildWriter
{
public:
    explicit ChildWriter(int Fd) : m_fd(Fd) {}
    void u8(quint8 v) { put(&v, 1); }
    void u16(quint16 v) { quint8 b[2] = {quint8(v), quint8(v >> 8)}; put(b, 2); }
    void u32(quint32 v) { quint8 b[4] = {quint8(v), quint8(v >> 8), quint8(v >> 16), quint8(v >> 24)}; put(b, 4); }
    void f64(double v) { quint64 bits; std::memcpy(&bits, &v, 8); u32(quint32(bits)); u32(quint32(bits >> 32)); }
    void text(const char *t) { const size_t n = t ? std::strlen(t) : 0; u32(quint32(n)); put(t, n); }
    [[noreturn]] void fail(Failure What, quint32 A, quint32 B = 0, quint32 C = 0)
    {
        u8('F'); u8(What); u32(A); u32(B); u32(C);
        finish();
    }
    [[noreturn]] void finish()
    {
        flush();
        ::_exit(0);
    }

private:
    void put(const void *data, size_t n)
    {
        const auto *p = static_cast<const char *>(data);
        while (n > 0) {
            if (m_used == sizeof m_buffer)
                flush();
            const size_t k = std::min(n, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, p, k);
            m_used += k;
            p += k;
            n -= k;
        }
    }
    void flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t w = ::write(m_fd, m_buffer + done, m_used - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ::_exit(2); // the reading side has given up
            done += size_t(w);
        }
        m_used = 0;
    }
    int m_fd;
    char m_buffer[65536];
    size_t m_used = 0;
};

[[noreturn]] void readInChild(const QByteArray &Path, int Fd, quint64 MemoryGrowth)
{
    ChildWriter out(Fd);
    limitAddressSpace(MemoryGrowth);
    Handle xls;
    // freexl reports a failed allocation by several codes, or by none (an
    // open that succeeds without a workbook); the allocation leaves ENOMEM
    // behind, and nothing here clears it.
    errno = 0;
    const auto memoryOr = [](int Rc) { return quint32(errno == ENOMEM ? FREEXL_INSUFFICIENT_MEMORY : Rc); };
    int rc = freexl_open(Path.constData(), &xls.h);
    if (rc != FREEXL_OK)
        out.fail(OpenFailed, memoryOr(rc));
    unsigned int sheetCount = 0;
    rc = freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    if (rc != FREEXL_OK)
        out.fail(InfoFailed, memoryOr(rc));
    if (sheetCount == 0)
        out.fail(NoSheet, 0);
    if (sheetCount > unsigned(Workbook::MaxSheets))
        out.fail(TooManySheets, sheetCount);
    for (unsigned short si = 0; si < sheetCount; ++si) {
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(xls.h, si, &name);
        if (rc == FREEXL_OK)
            rc = freexl_select_active_worksheet(xls.h, si);
        if (rc != FREEXL_OK)
            out.fail(SheetFailed, si, memoryOr(rc));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(xls.h, &rows, &cols) != FREEXL_OK || rows > unsigned(WorkbookSheet::MaxRows)
            || cols > WorkbookSheet::MaxColumns)
            out.fail(BadSize, si);
        out.u8('S');
        out.text(name);
        out.u32(rows);
        out.u16(cols);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue value;
                rc = freexl_get_cell_value(xls.h, r, c, &value);
                if (rc != FREEXL_OK && memoryOr(rc) == quint32(FREEXL_INSUFFICIENT_MEMORY))
                    out.fail(SheetFailed, si, quint32(FREEXL_INSUFFICIENT_MEMORY));
                if (rc != FREEXL_OK)
                    out.fail(CellFailed, si, r, c);
                switch (value.type) {
                case FREEXL_CELL_INT:
                case FREEXL_CELL_DOUBLE:
                    out.u8('C'); out.u32(r); out.u16(c); out.u8(1);
                    out.f64(value.type == FREEXL_CELL_INT ? double(value.value.int_value) : value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value && *value.value.text_value) {
                        out.u8('C'); out.u32(r); out.u16(c); out.u8(2);
                        out.text(value.value.text_value);
                    }
                    break;
                default:
                    break;
                }
            }
        }
    }
    out.u8('D');
    out.finish();
}

// The parent's side: the records, read as untrusted input.
class RecordReader
{
public:
    explicit RecordReader(const QByteArray &Bytes) : m_bytes(Bytes) {}
    bool u8(quint8 &v) { return take(1) && (v = quint8(m_bytes.at(m_at - 1)), true); }
    bool u16(quint16 &v) { quint32 w = 0; if (!le(2, w)) return false; v = quint16(w); return true; }
    bool u32(quint32 &v) { return le(4, v); }
    bool f64(double &v)
    {
        quint32 lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi))
            return false;
        const quint64 bits = (quint64(hi) << 32) | lo;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    bool text(QString &t)
    {
        quint32 n = 0;
        if (!u32(n) || qsizetype(n) > m_bytes.size() - m_at)
            return false;
        t = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(n));
        m_at += qsizetype(n);
        return true;
    }

private:
    bool take(qsizetype n)
    {
        if (n > m_bytes.size() - m_at)
            return false;
        m_at += n;
        return true;
    }
    bool le(int width, quint32 &v)
    {
        if (!take(width))
            return false;
        v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | uchar(m_bytes.at(m_at - width + i));
        return true;
    }
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

} // namespace

qint64 XlsReader::SetChildMemoryBytes(qint64 Bytes)
{
    return g_childMemoryBytes.exchange(Bytes);
}

bool XlsReader::read(const QString &fileName, Workbook &book, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    if (!QFile::exists(fileName)) {
        *error = QStringLiteral("文件不存在: %1").arg(fileName);
        return false;
    }
    if (!directoryNamesFit(fileName)) {
        *error = QStringLiteral("不是可读取的.xls工作簿(目录项的名称超出了它的字段)");
        return false;
    }
    // freexl itself holds a cell for every position of the size a sheet declares,
    // before we see any; our own copy holds only the cells that have a value,
    // and what comes back from the child is held to the same budget.
    ReaderBudget budget(QFileInfo(fileName).size(), QStringLiteral("工作簿"));
    ReaderBudget transfer(QFileInfo(fileName).size(), QStringLiteral("工作簿"));

    int fds[2];
    if (::pipe(fds) != 0) {
        *error = QStringLiteral("不能读取.xls工作簿: ") + qt_error_string(errno);
        return false;
    }
    const QByteArray path = QFile::encodeName(fileName);
    const quint64 growth = quint64(std::max<qint64>(g_childMemoryBytes, 0)) + 2 * quint64(QFileInfo(fileName).size());
    const pid_t child = ::fork();
    if (child < 0) {
        const int saved = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        *error = QStringLiteral("不能读取.xls工作簿: ") + qt_error_string(saved);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        readInChild(path, fds[1], growth);
    }
    ::close(fds[1]);
    QByteArray records;
    bool overBudget = false;
    bool silent = false;
    char chunk[65536];
    for (;;) {
        // A child that says nothing for a minute (freexl caught in a loop) is ended.
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, ChildSilenceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            silent = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!transfer.charge(n)) {
            overBudget = true;
            ::kill(child, SIGKILL);
            break;
        }
        records.append(chunk, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (overBudget) {
        *error = transfer.error();
        return false;
    }
    if (silent) {
        *error = QStringLiteral("不是可读取的.xls工作簿(读取程序%1秒没有应答)").arg(ChildSilenceMs / 1000);
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == StarvedExit) {
        *error = memoryError(growth);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = QStringLiteral("不是可读取的.xls工作簿(读取程序异常结束)");
        return false;
    }

    RecordReader in(records);
    Workbook loaded;
    WorkbookSheet *sheet = nullptr;
    int sheets = 0;
    quint32 rows = 0;
    quint16 cols = 0;
    const QString damaged = QStringLiteral("不是可读取的.xls工作簿(读取程序的应答已损坏)");
    for (;;) {
        quint8 tag = 0;
        if (!in.u8(tag)) {
            *error = damaged;
            return false;
        }
        if (tag == 'D')
            break;
        if (tag == 'F') {
            quint8 what = 0;
            quint32 a = 0, b = 0, c = 0;
            if (!in.u8(what) || !in.u32(a) || !in.u32(b) || !in.u32(c)) {
                *error = damaged;
                return false;
            }
            switch (what) {
            case OpenFailed:
            case InfoFailed:
                *error = int(a) == FREEXL_INSUFFICIENT_MEMORY ? memoryError(growth) : freexlError(int(a));
                break;
            case NoSheet:
                *error = QStringLiteral("工作簿中没有工作表");
                break;
            case TooManySheets:
                *error = QStringLiteral("工作表太多");
                break;
            case SheetFailed:
                *error = int(b) == FREEXL_INSUFFICIENT_MEMORY ? memoryError(growth)
                                                              : QStringLiteral("不能读取第%1个工作表").arg(a);
                break;
            case BadSize:
                *error = QStringLiteral("第%1个工作表的大小无效").arg(a);
                break;
            default:
                *error = QStringLiteral("第%1个工作表: 不能读取单元格%2,%3").arg(a).arg(c + 1).arg(b + 1);
                break;
            }
            return false;
        }
        if (tag == 'S') {
            QString name;
            if (!in.text(name) || !in.u32(rows) || !in.u16(cols) || rows > quint32(WorkbookSheet::MaxRows)
                || cols > WorkbookSheet::MaxColumns || sheets >= Workbook::MaxSheets) {
                *error = damaged;
                return false;
            }
            const int index = sheets == 0 ? 0 : loaded.InsertSheet(QString(), 1, 1);
            ++sheets;
            sheet = loaded.sheetForWriting(index);
            sheet->label = name;
            sheet->setColumnCount(std::max<int>(cols, 1));
            sheet->setRowCount(std::max<int>(int(rows), 1));
            continue;
        }
        quint32 r = 0;
        quint16 c = 0;
        quint8 kind = 0;
        if (tag != 'C' || !sheet || !in.u32(r) || !in.u16(c) || !in.u8(kind) || r >= rows || c >= cols) {
            *error = damaged;
            return false;
        }
        WorkbookCell cell;
        if (kind == 1) {
            cell.kind = WorkbookCell::Number;
            if (!in.f64(cell.number)) {
                *error = damaged;
                return false;
            }
        } else if (kind == 2) {
            if (!in.text(cell.text)) {
                *error = damaged;
                return false;
            }
            cell.kind = cell.text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
        } else {
            *error = damaged;
            return false;
        }
        if (cell.kind == WorkbookCell::Empty)
            continue;
        if (!budget.charge(sheet->growthOf(c + 1, int(r) + 1)) || !budget.charge(cell.text.size() * 2)) {
            *error = budget.error();
            return false;
        }
        sheet->cellRef(c + 1, int(r) + 1) = std::move(cell);
    }
    if (sheets == 0) {
        *error = damaged;
        return false;
    }
    loaded.SetCurSheet(0);
    book.takeContents(std::move(loaded));
    return true;
}
