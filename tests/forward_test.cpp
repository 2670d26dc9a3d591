// Forwarding frames to collectors over loopback HTTP: the request's fields,
// refusals and retries, a collector that comes back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrlQuery>

#include "forward/forwarder.h"
#include "support/http_server.h"
#include "support/wait_for.h"

namespace vorna3 {
namespace {

using support::HttpAnswer;
using support::HttpRequest;
using support::HttpServer;
using support::WaitFor;

// Builds collector request URLs from a station and a frame, checks collector URLs, and runs a
// Forwarder against a loopback HttpServer. The fixture hands the forwarder a MemoryForwardQueue
// named by the collector's URL. Each test adds frames to the queue, calls Poke, and waits on
// Counts or InFlight before reading the requests the server recorded. A 400 answer is expected to
// mark a frame refused and keep its reason. A 500 or a closed port leaves the frame waiting to be
// sent again after a pause.
const SidsStation kStation{QStringLiteral("N0CALL"), 49.73145, 8.955642, 99999};

// Only the first byte varies, so the hex text tells frames apart, e.g. 0x03 gives 03C00ADB;
// passing std::nullopt as port leaves tncPort out.
SidsFrame Frame(uint8_t first, std::optional<int> port = 0) {
  return {0, 1797136073123u, {first, 0xC0, 0x0A, 0xDB}, port};
}

TEST(Sids, RequestHoldsEveryFieldAsCollectorsReadThem) {
  const QUrl url = SidsUrl(QUrl(QStringLiteral("https://db.example/api/telemetry/?key=1")),
                           kStation, Frame(0xAC, 3));
  EXPECT_EQ(url.path(), QStringLiteral("/api/telemetry/"));
  const QUrlQuery q(url);
  // Compared as an ordered vector, so the query must keep the URL's own key=1 first and the items
  // in this order; 8.955642 rounds to five decimals as 8.95564E.
  const std::vector<std::pair<QString, QString>> expected = {
      {"key", "1"},
      {"noradID", "99999"},
      {"source", "N0CALL"},
      {"timestamp", "2026-12-13T04:27:53.123Z"},
      {"frame", "ACC00ADB"},
      {"locator", "longLat"},
      {"longitude", "8.95564E"},
      {"latitude", "49.73145N"},
      {"tncPort", "3"},
  };
  std::vector<std::pair<QString, QString>> got;
  for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) got.emplace_back(k, v);
  EXPECT_EQ(got, expected);
  // A negative value loses its sign and takes W or S instead; -33.000004 rounds to 33.00000.
  EXPECT_EQ(LongitudeText(-0.5), QStringLiteral("0.50000W"));
  EXPECT_EQ(LatitudeText(-33.000004), QStringLiteral("33.00000S"));
  EXPECT_FALSE(QUrlQuery(SidsUrl(QUrl("http://x/"), kStation, Frame(1, std::nullopt)))
                   .hasQueryItem(QStringLiteral("tncPort")));
}

TEST(Sids, CollectorUrlsAreChecked) {
  QString error;
  EXPECT_TRUE(IsCollectorUrl(QUrl(QStringLiteral("https://db.example/api/")), error));
  EXPECT_FALSE(IsCollectorUrl(QUrl(QStringLiteral("ftp://db.example/")), error));
  EXPECT_FALSE(IsCollectorUrl(QUrl(QStringLiteral("db.example")), error));
}

class ForwardTest : public ::testing::Test {
 protected:
  HttpServer server;
  QUrl collector = server.Url(QStringLiteral("/api/telemetry/"));
  // Members are built in declaration order, so server exists before collector asks it for its URL
  // and port.
  MemoryForwardQueue queue{{collector.toString()}};
  Forwarder forwarder{kStation, {collector}, queue};

  QStringList Frames() const {
    QStringList out;
    for (const HttpRequest& r : server.requests)
      out << QUrlQuery(r.url).queryItemValue(QStringLiteral("frame"));
    return out;
  }
};

TEST_F(ForwardTest, RefusedFramesAreNotRetriedFailedOnesAre) {
  forwarder.SetFirstPause(50);
  int calls = 0;
  // calls counts every request: 01 is call 1 and 02 call 2. 03 gets 500 at calls 3 and 4 and 201
  // at call 5. 04 is call 6, so 04 waits behind 03.
  server.answer = [&](const HttpRequest& r) {
    ++calls;
    const QString frame = QUrlQuery(r.url).queryItemValue(QStringLiteral("frame"));
    if (frame.startsWith(u"02")) return HttpAnswer{400, "bad frame"};
    if (frame.startsWith(u"03") && calls < 5) return HttpAnswer{500, "busy"};
    return HttpAnswer{201, {}};
  };
  for (uint8_t k = 1; k <= 4; ++k) queue.Add(Frame(k));
  forwarder.Poke();
  ASSERT_TRUE(WaitFor([&] { return forwarder.Counts().waiting == 0; }));
  EXPECT_EQ(server.requests.front().method, "POST");
  // 01 once, 02 once (refused), 03 three times until taken, 04 once.
  EXPECT_EQ(Frames(),
            (QStringList{"01C00ADB", "02C00ADB", "03C00ADB", "03C00ADB", "03C00ADB", "04C00ADB"}));
  // Forwarded counts 01, 03 and 04; the two failed tries of 03 show in no count.
  EXPECT_EQ(ForwardStatusText(forwarder.Counts()),
            QStringLiteral("forwarded 3, waiting 0, refused 1"));
  ASSERT_EQ(queue.Reasons().size(), 1u);
  EXPECT_EQ(queue.Reasons()[0], QStringLiteral("HTTP 400 Status: bad frame"));
}

TEST_F(ForwardTest, ACollectorDownAndUpAgainGetsEachFrameOnce) {
  forwarder.SetFirstPause(50);
  // The port is kept so the server can listen again where the collector URL still points.
  const quint16 port = server.Port();
  server.Close();
  for (uint8_t k = 1; k <= 3; ++k) queue.Add(Frame(k));
  forwarder.Poke();
  ASSERT_TRUE(
      WaitFor([&] { return forwarder.InFlight() == 0 && forwarder.Counts().waiting == 3; }));
  QCoreApplication::processEvents();
  queue.Add(Frame(4));
  forwarder.Poke();  // paused: nothing goes yet
  ASSERT_TRUE(server.Listen(port));
  // A longer wait than the others, so the retry pause can run out after the server is back.
  ASSERT_TRUE(WaitFor([&] { return forwarder.Counts().forwarded == 4; }, 10000));
  EXPECT_EQ(Frames(), (QStringList{"01C00ADB", "02C00ADB", "03C00ADB", "04C00ADB"}));
}

TEST_F(ForwardTest, DryRunPrintsTheRequestsInstead) {
  QStringList printed;
  forwarder.SetDryRun([&](const QString& line) { printed << line; });
  queue.Add(Frame(7));
  forwarder.Poke();
  ASSERT_EQ(printed.size(), 1);
  EXPECT_TRUE(printed[0].startsWith(QStringLiteral("POST ") + collector.toString() + u'?'));
  EXPECT_TRUE(printed[0].contains(QStringLiteral("frame=07C00ADB")));
  EXPECT_TRUE(server.requests.empty());
}

TEST(MemoryForwardQueue, StaysBoundedWhileACollectorIsDown) {
  MemoryForwardQueue q({QStringLiteral("a"), QStringLiteral("b")}, 3);
  // b takes frames 1..5 as they come; a is down: 1 and 2 are let go of.
  for (uint8_t k = 1; k <= 5; ++k) {
    q.Add(Frame(k));
    q.Forwarded(QStringLiteral("b"), q.Next(QStringLiteral("b"))->id);
  }
  // Three frames stay waiting for a and the two dropped count as refused, so waiting plus refused
  // still adds up to the five added.
  EXPECT_EQ(q.Counts(QStringLiteral("a")).waiting, 3u);
  EXPECT_EQ(q.Counts(QStringLiteral("a")).refused, 2u);
  EXPECT_EQ(q.Next(QStringLiteral("a"))->bytes[0], 3);
  EXPECT_EQ(q.Counts(QStringLiteral("b")).forwarded, 5u);
  EXPECT_FALSE(q.Next(QStringLiteral("b")));
}

}  // namespace
}  // namespace vorna3
