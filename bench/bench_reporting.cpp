// The reporting-server client against the scripted fake server on 127.0.0.1:
// a 200 MB report request (its data set encoded, packed and sent) and a 50 MB
// select reply (received and decoded into the caller's data set), each beside
// the very same packet bytes moved over a plain loopback socket (for the select
// reply also with plain code making the items' texts and copying the rows).
//
//   build/bench/bench_reporting

#include "BenchSize.h"
#include "BenchReport.h"
#include "TimeZoneSetup.h"
#include "DataPacket.h"
#include "FakeReportingServer.h"
#include "TClientManager.h"
#include "UnitClientPublic.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using qvtest::FakeReportingServer;

const int RowBytes = BenchSize(1024 * 1024, 16 * 1024);

DataPacket blobSet(int Rows, char Fill)
{
    DataPacket set;
    set.fields = {{QStringLiteral("ID"), DataPacket::Text, 36}, {QStringLiteral("Data"), DataPacket::Blob}};
    for (int i = 0; i < Rows; ++i)
        set.rows.append({QStringLiteral("row%1").arg(i), QByteArray(RowBytes, char(Fill + i % 7))});
    return set;
}

const QByteArray &okReply()
{
    static const QByteArray reply = FakeReportingServer::packet(103, {{0x01, "1"}});
    return reply;
}

const DataPacket &uploadSet()
{
    static const DataPacket set = blobSet(200, 'a');
    return set;
}

const QByteArray &selectReply()
{
    static const QByteArray reply = [] {
        QByteArray bytes;
        blobSet(50, 'k').encode(&bytes);
        return FakeReportingServer::packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, bytes}});
    }();
    return reply;
}

FakeReportingServer &server()
{
    static FakeReportingServer fake;
    fake.setKeepRequests(false);
    return fake;
}

// Writes Packet and reads one whole reply packet on a plain socket.
bool plainExchange(const QByteArray &Packet, QByteArray *Reply)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(Packet);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(30000))
            return false;
    QByteArray reply;
    quint64 total = 6;
    while (quint64(reply.size()) < total) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            return false;
        reply += socket.readAll();
        if (reply.size() >= 6)
            total = GetLE32(reply, 2);
    }
    *Reply = reply;
    return true;
}

void BM_ReportRequest(benchmark::State &state)
{
    const DataPacket &set = uploadSet();
    qint64 sent = 0;
    for (auto _ : state) {
        server().script({{okReply()}});
        TClientManager client(QStringLiteral("127.0.0.1"), QStringLiteral("ctReportData"), TMInParam(), server().port());
        client.UploadDataSets = {&set};
        if (!client.RunAndWait().isEmpty()) {
            state.SkipWithError("report failed");
            return;
        }
        sent = client.SentPacket.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * sent);
    state.counters["packet_MB"] = double(sent) / 1e6;
}

// The same request bytes laid into fresh memory inside the timing (one buffer
// of the packet's size, every byte written once, as our encoder writes them)
// and sent on a plain socket: the packet is not built before the timing.
void BM_ReportBytesPlainSocket(benchmark::State &state)
{
    TMInParam param;
    TClientManager builder(QString(), QStringLiteral("ctReportData"), param, 0);
    builder.UploadDataSets = {&uploadSet()};
    const QByteArray reference = builder.BuildReportRequest();
    for (auto _ : state) {
        QByteArray packet(reference.size(), Qt::Uninitialized);
        std::memcpy(packet.data(), reference.constData(), size_t(reference.size()));
        server().script({{okReply()}});
        QByteArray reply;
        if (!plainExchange(packet, &reply)) {
            state.SkipWithError("plain exchange failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reference.size());
}

// The part of BM_ReportRequest that is no transfer: the data set encoded and
// the request packet built.
void BM_BuildReportRequest(benchmark::State &state)
{
    TClientManager builder(QString(), QStringLiteral("ctReportData"), TMInParam(), 0);
    builder.UploadDataSets = {&uploadSet()};
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.BuildReportRequest());
}

void BM_SelectReply(benchmark::State &state)
{
    const QByteArray &reply = selectReply();
    for (auto _ : state) {
        server().script({{reply}});
        DataPacket target;
        TClientManager client(QStringLiteral("127.0.0.1"), QStringLiteral("ctSelectReportData"), TMInParam(),
                              server().port());
        client.ReplyDataSets = {&target};
        if (!client.RunAndWait().isEmpty() || target.rows.size() != 50) {
            state.SkipWithError("select failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
    state.counters["reply_MB"] = double(reply.size()) / 1e6;
}

// Where the values of the select reply's data set lie in the reply: the ID
// texts (UTF-16) and the 1 MB values, found once before any timing.
struct ValuePlace
{
    qsizetype id = 0, idBytes = 0, data = 0, dataBytes = 0;
};

const QList<ValuePlace> &selectValuePlaces()
{
    static const QList<ValuePlace> places = [] {
        const QByteArray &reply = selectReply();
        QList<ValuePlace> out;
        qsizetype from = 0;
        for (int i = 0; i < 50; ++i) {
            const QString id = QStringLiteral("row%1").arg(i);
            const QByteArray idBytes(reinterpret_cast<const char *>(id.utf16()), id.size() * 2);
            const qsizetype at = reply.indexOf(idBytes, from);
            const qsizetype data = at + idBytes.size() + 4;
            if (at < 0 || data + RowBytes > reply.size() || GetLE32(reply, data - 4) != quint32(RowBytes))
                return QList<ValuePlace>();
            out.append({at, idBytes.size(), data, RowBytes});
            from = data + RowBytes;
        }
        return out;
    }();
    return places;
}

// The same reply read on a plain socket, then what our side makes of it done
// with plain code: every item's bytes read once as UTF-8 text, and the data
// set's rows copied out of the reply (each ID as a text, each value as bytes).
void BM_SelectPlainSocketAndCopies(benchmark::State &state)
{
    const QByteArray &reply = selectReply();
    const QList<ValuePlace> &places = selectValuePlaces();
    if (places.isEmpty()) {
        state.SkipWithError("the data set's values were not found in the reply");
        return;
    }
    TMInParam param;
    TClientManager builder(QString(), QStringLiteral("ctSelectReportData"), param, 0);
    const QByteArray request = builder.BuildSelectRequest();
    for (auto _ : state) {
        server().script({{reply}});
        QByteArray got;
        if (!plainExchange(request, &got) || got.size() != reply.size()) {
            state.SkipWithError("plain exchange failed");
            return;
        }
        QStringList texts;
        for (qsizetype at = 6; at + 6 <= got.size();) {
            const qsizetype length = qsizetype(GetLE32(got, at + 2));
            texts.append(QString::fromUtf8(got.constData() + at + 6, length));
            at += 6 + length;
        }
        QList<QVariantList> rows;
        rows.reserve(places.size());
        for (const ValuePlace &v : places) {
            QString id(v.idBytes / 2, Qt::Uninitialized);
            std::memcpy(id.data(), got.constData() + v.id, size_t(v.idBytes));
            rows.append({id, QByteArray(got.constData() + v.data, v.dataBytes)});
        }
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

void BM_SelectBytesPlainSocket(benchmark::State &state)
{
    const QByteArray &reply = selectReply();
    TMInParam param;
    TClientManager builder(QString(), QStringLiteral("ctSelectReportData"), param, 0);
    const QByteArray request = builder.BuildSelectRequest();
    for (auto _ : state) {
        server().script({{reply}});
        QByteArray got;
        if (!plainExchange(request, &got) || got.size() != reply.size()) {
            state.SkipWithError("plain exchange failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    QCoreApplication app(argc, argv);
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The data, the replies and the fake server are made before any
    // benchmark runs, not by whichever runs first.
    uploadSet();
    okReply();
    selectValuePlaces();
    server();
    RegisterBench("BM_ReportBytesPlainSocket", BM_ReportBytesPlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    RegisterBench("BM_ReportRequest", BM_ReportRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    RegisterBench("BM_BuildReportRequest", BM_BuildReportRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    RegisterBench("BM_SelectBytesPlainSocket", BM_SelectBytesPlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    RegisterBench("BM_SelectPlainSocketAndCopies", BM_SelectPlainSocketAndCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    RegisterBench("BM_SelectReply", BM_SelectReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    PairReporter reporter;
    reporter.AddPair("report request, 210 MB", "BM_ReportRequest", "BM_ReportBytesPlainSocket", "plain socket");
    reporter.AddPair("select reply, 50 MB", "BM_SelectReply", "BM_SelectPlainSocketAndCopies",
                     "plain socket, texts and rows copied");
    reporter.AddPair("select reply, 50 MB, beside the bytes alone (for comparison)", "BM_SelectReply", "BM_SelectBytesPlainSocket", "plain socket");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
