// The shared store against a real PostgreSQL server of the test's own: the counter reserved,
// given and never handed out twice, the step the store's, the schema made once and versioned,
// passwords only from libpq's own sources, and refusals when the server is gone.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "pg_cluster.h"
#include "privileged_tests.h"
#include "store/postgres/pg_mac_assigner.h"
#include "store/postgres/pg_reservations.h"
#include "store/postgres/pg_station_record.h"
#include "store/postgres/pg_store_move.h"
#include "store/postgres/pg_url.h"
#include "trace_capture.h"

namespace lv::store {
namespace {

// Each test gets its own PostgreSQL cluster. SetUp passes cluster->missing() to
// LV_SKIP_UNLESS_PRIVILEGED, so that check decides whether the test body runs at all.
class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cluster = std::make_unique<test::PgCluster>();
        LV_SKIP_UNLESS_PRIVILEGED(cluster->missing());
    }
    // Sql runs one statement through the cluster's client and returns its output, which the tests
    // compare as rows of pipe-separated fields, one row per line. A nonzero exit is a non-fatal
    // failure carrying stderr, so the test goes on with whatever output came back.
    std::string Sql(const std::string& sql)
    {
        const test::ProcessRun run = cluster->Sql(sql);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }
    std::unique_ptr<test::PgCluster> cluster;
};

// This first Open meets an empty cluster, so the store is created with step 4. Three assignments
// then hand out 4, 8 and 12. Each is kept as a row whose MAC ends in the counter in hex (12
// becomes 0c), with state given. The single store row ends holding the last counter, 12, and the
// step, 4.
TEST_F(PgStoreTest, AssignmentsGoUpByTheStoresStepAndAreMarkedGiven)
{
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 4, why);
    ASSERT_TRUE(assigner) << why;
    std::vector<int32_t> sent;
    for (int i = 0; i < 3; ++i) {
        // The callback stands for the send to the camera: it gets the reserved counter and returns
        // whether the send worked. In the grant, refused is the store's refusal, sent is the
        // send's result, and unsaved is a problem with the note written after the send; empty
        // strings mean none.
        const MacGrant grant = assigner->Assign("127.0.0.9", [&](int32_t counter) {
            sent.push_back(counter);
            return true;
        });
        EXPECT_EQ(grant.refused, "");
        EXPECT_TRUE(grant.sent);
        EXPECT_EQ(grant.unsaved, "");
    }
    EXPECT_EQ(sent, (std::vector<int32_t>{4, 8, 12}));
    EXPECT_EQ(Sql("SELECT counter, mac, state, address FROM lumivane_mac ORDER BY counter"),
              "4|00-00-00-00-00-04|given|127.0.0.9\n8|00-00-00-00-00-08|given|127.0.0.9\n"
              "12|00-00-00-00-00-0c|given|127.0.0.9\n");
    EXPECT_EQ(Sql("SELECT schema_version, mac_counter, mac_step FROM lumivane_store"), "1|12|4\n");
}

// With step 1 the first reservation is counter 1. Its send returns false, so that row is marked
// unsent, but the counter does not step back. The next Assign gets 2, and the table keeps both
// rows.
TEST_F(PgStoreTest, AFailedSendIsMarkedUnsentAndItsAddressIsNotHandedOutAgain)
{
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(assigner) << why;
    EXPECT_FALSE(assigner->Assign("127.0.0.9", [](int32_t) { return false; }).sent);
    int32_t next = 0;
    EXPECT_TRUE(assigner->Assign("127.0.0.9", [&](int32_t c) { return (next = c), true; }).sent);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(Sql("SELECT counter, state FROM lumivane_mac ORDER BY counter"), "1|unsent\n2|given\n");
}

// Here the store row is written by hand with the counter at INT32_MAX, so the next step of 1 must
// wrap. The expected counter is spelled -2147483647 - 1 so the expression stays of type int. The
// MAC's low four bytes then show that value's two's-complement bits.
TEST_F(PgStoreTest, TheCounterWrapsIn32BitsAsAStationsDoes)
{
    // The table is laid out closely enough to the store's own that Open accepts it as version 1.
    // The boolean primary key with CHECK (one) allows a single row only.
    Sql("CREATE TABLE lumivane_store (one boolean PRIMARY KEY DEFAULT true CHECK (one), schema_version integer NOT NULL,"
        " mac_counter integer NOT NULL, mac_step integer NOT NULL, created_at timestamptz NOT NULL DEFAULT now());"
        " INSERT INTO lumivane_store (schema_version, mac_counter, mac_step) VALUES (1, 2147483647, 1)");
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(assigner) << why;
    int32_t counter = 0;
    ASSERT_TRUE(assigner->Assign("127.0.0.9", [&](int32_t c) { return (counter = c), true; }).sent);
    EXPECT_EQ(counter, -2147483647 - 1);
    EXPECT_EQ(Sql("SELECT mac FROM lumivane_mac"), "00-00-80-00-00-00\n");
}

// The first Open creates the store with step 2. A second Open with step 1 is refused with a
// message naming both steps. The store row is untouched: counter still 0, step still 2.
TEST_F(PgStoreTest, AStepThatIsNotTheStoresIsRefusedAndNothingIsSent)
{
    std::string why;
    ASSERT_TRUE(PgMacAssigner::Open(cluster->url(), 2, why)) << why;
    EXPECT_FALSE(PgMacAssigner::Open(cluster->url(), 1, why));
    EXPECT_EQ(why, "the shared store's MAC step is 2, this station's is 1: with a store, every station uses the "
                   "store's step (set MACSTEP=2 or give no --step)");
    EXPECT_EQ(Sql("SELECT mac_counter, mac_step FROM lumivane_store"), "0|2\n");
}

// Raising schema_version above what the program knows makes Open refuse. The message names both
// the version found and the version known.
TEST_F(PgStoreTest, ASchemaNewerThanTheProgramIsRefused)
{
    std::string why;
    ASSERT_TRUE(PgMacAssigner::Open(cluster->url(), 1, why)) << why;
    Sql("UPDATE lumivane_store SET schema_version = 2");
    EXPECT_FALSE(PgMacAssigner::Open(cluster->url(), 1, why));
    EXPECT_EQ(why, "the store's tables are of version 2, newer than this program knows (1): every station of the "
                   "line needs the newer lumivane");
}

// An empty string from CheckStoreUrl means the URL is accepted. A password in the user part or as
// a password query parameter makes Open refuse, and the message names only where to put it
// instead, never the password. CheckStoreUrl also refuses any scheme but postgresql.
TEST_F(PgStoreTest, AUrlCarryingAPasswordIsRefusedWithoutRepeatingIt)
{
    EXPECT_EQ(CheckStoreUrl(cluster->url()), "");
    const std::string withPassword = "postgresql://lumivane:" + cluster->password() + "@" + cluster->ip() + ":15432/postgres";
    const std::string inQuery = cluster->url() + "?password=" + cluster->password();
    for (const std::string& url : {withPassword, inQuery}) {
        std::string why;
        EXPECT_FALSE(PgMacAssigner::Open(url, 1, why));
        EXPECT_EQ(why, "the store URL carries a password; give it in ~/.pgpass, PGPASSFILE or PGPASSWORD instead");
    }
    EXPECT_EQ(CheckStoreUrl("mysql://u@h/db"), "the store must be a postgresql:// URL");
}

// TraceCapture collects the store's trace while it is in scope. The first Open connects with the
// password from the PGPASSFILE the test environment provides. So the trace should report the URL
// as connected without ever holding the password.
TEST_F(PgStoreTest, ThePasswordFromPgpassfileNeverShowsInTheTrace)
{
    test::TraceCapture trace;
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(assigner) << why;
    EXPECT_TRUE(assigner->Assign("127.0.0.9", [](int32_t) { return true; }).sent);
    // A wrong password: libpq's refusal names the user, never the password.
    const std::string pass = std::getenv("PGPASSFILE");
    ::setenv("PGPASSFILE", "/nonexistent", 1);
    ::setenv("PGPASSWORD", "not-the-password-4711", 1);
    // PGPASSFILE now points nowhere and PGPASSWORD is wrong, so the connection must fail at
    // authentication. Both variables are put back right after, so later tests in this process see
    // the cluster's file again.
    EXPECT_FALSE(PgMacAssigner::Open(cluster->url(), 1, why));
    ::unsetenv("PGPASSWORD");
    ::setenv("PGPASSFILE", pass.c_str(), 1);
    EXPECT_NE(why.find("password authentication failed for user \"lumivane\""), std::string::npos) << why;
    const std::string traced = trace.text();
    EXPECT_NE(traced.find("store " + cluster->url() + ": connected"), std::string::npos) << traced;
    // libpq's error text is passed into why. Even so, neither the real password nor the wrong one
    // may show in the trace or in that text.
    EXPECT_EQ(traced.find(cluster->password()), std::string::npos);
    EXPECT_EQ(traced.find("not-the-password-4711"), std::string::npos);
    EXPECT_EQ(why.find("not-the-password-4711"), std::string::npos);
}

// After one assignment the counter is 1, and then the server is stopped. The next Assign must
// refuse before calling the send, so sent stays false. After the restart the counter is still 1,
// which shows the refused call reserved nothing.
TEST_F(PgStoreTest, AStoppedServerRefusesTheAssignmentAndNothingIsSent)
{
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(assigner) << why;
    ASSERT_TRUE(assigner->Assign("127.0.0.9", [](int32_t) { return true; }).sent);
    ASSERT_TRUE(cluster->Stop());
    bool sent = false;
    const MacGrant grant = assigner->Assign("127.0.0.9", [&](int32_t) { return sent = true; });
    EXPECT_FALSE(sent);
    EXPECT_FALSE(grant.sent);
    // rfind(prefix, 0) == 0 is a starts-with test: searching backwards from position 0 can only
    // match at the start.
    EXPECT_EQ(grant.refused.rfind("the store " + cluster->url() + " cannot be reached (", 0), 0u) << grant.refused;
    EXPECT_FALSE(PgMacAssigner::Open(cluster->url(), 1, why));
    EXPECT_EQ(why.rfind("the store " + cluster->url() + " cannot be reached (", 0), 0u) << why;
    // A refusal from Open names the URL and ends with the cause in parentheses, so its last
    // character is ')'.
    EXPECT_EQ(why.back(), ')') << why;
    ASSERT_TRUE(cluster->Start());
    EXPECT_EQ(Sql("SELECT mac_counter FROM lumivane_store"), "1\n");
}

// A station that dies after its reservation and before the note: the reservation stays, the
// counter has gone past it, and the next station gets the next address.
TEST_F(PgStoreTest, AReservationLeftBehindIsListedAndNeverHandedOutAgain)
{
    std::string why;
    auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(assigner) << why;
    // The send "dies": the server goes away before the note after it.
    const MacGrant lost = assigner->Assign("127.0.0.9", [&](int32_t) {
        // Stopping the server from inside the send lets the reservation stand, since it was
        // committed before the send. The note marking it given cannot be written, yet the send
        // itself still reports success.
        cluster->Stop(true);
        return true;
    });
    EXPECT_TRUE(lost.sent);
    EXPECT_NE(lost.unsaved.find("its reservation 1 stays, and it is never handed out again"), std::string::npos) << lost.unsaved;
    ASSERT_TRUE(cluster->Start());
    // A fresh assigner after the restart gets counter 2, because the counter already moved past 1
    // when 1 was reserved.
    auto next = PgMacAssigner::Open(cluster->url(), 1, why);
    ASSERT_TRUE(next) << why;
    int32_t counter = 0;
    ASSERT_TRUE(next->Assign("127.0.0.10", [&](int32_t c) { return (counter = c), true; }).sent);
    EXPECT_EQ(counter, 2);
    // ReservationsLeft lists the reservations left in this state. There is exactly one: counter 1
    // with its MAC, the address and this process's pid, which tells which station held it.
    std::vector<MacReservation> left;
    ASSERT_EQ(ReservationsLeft(cluster->url(), left), "");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].counter, 1);
    EXPECT_EQ(left[0].mac, "00-00-00-00-00-01");
    EXPECT_EQ(left[0].address, "127.0.0.9");
    EXPECT_EQ(left[0].pid, static_cast<int>(::getpid()));
}

// Eight threads each open their own assigner and take 50 counters at step 1. The set has 400
// members, so no counter was handed out twice. Its smallest is 1 and its largest 400, so none was
// skipped either.
TEST_F(PgStoreTest, ConcurrentStationsNeverShareAnAddress)
{
    constexpr int kStations = 8;
    constexpr int kEach = 50;
    std::vector<std::vector<int32_t>> got(kStations);
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            std::string why;
            auto assigner = PgMacAssigner::Open(cluster->url(), 1, why);
            ASSERT_TRUE(assigner) << why;
            for (int i = 0; i < kEach; ++i)
                assigner->Assign("127.0.0.9", [&](int32_t c) { return got[static_cast<size_t>(s)].push_back(c), true; });
        });
    for (auto& t : stations)
        t.join();
    std::set<int32_t> all;
    for (const auto& g : got)
        all.insert(g.begin(), g.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kStations * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kStations * kEach);
}

// The first move sets the store's counter to 500 and adds one line. Repeating it adds no line,
// since that line is already present. A station whose counter, 499, is behind the store's 500 is
// refused as a whole. Neither its counter nor its reboot line arrive, so the log keeps one row.
TEST_F(PgStoreTest, MovingAStationInTakesItsCounterAndRecordOnceAndRefusesToGoBack)
{
    StationMove move;
    move.counter = 500;
    move.step = 1;
    move.lines = {R"({"time":"2026-12-18T04:00:00.000Z","op":"set-mac","address":"127.0.0.9","details":{"counter":500}})"};
    StationMoveResult moved = MoveStationIntoStore(cluster->url(), move);
    EXPECT_EQ(moved.refused, "");
    EXPECT_EQ(moved.counter, 500);
    EXPECT_EQ(moved.linesAdded, 1);
    // Again: the line is there already.
    moved = MoveStationIntoStore(cluster->url(), move);
    EXPECT_EQ(moved.refused, "");
    EXPECT_EQ(moved.linesAdded, 0);
    // A station behind the store is refused, and nothing of it is moved.
    move.counter = 499;
    move.lines = {R"({"time":"2026-12-18T05:00:00.000Z","op":"reboot"})"};
    moved = MoveStationIntoStore(cluster->url(), move);
    EXPECT_EQ(moved.refused,
              "the store already holds the MAC counter 500, further along than this station's 499; nothing was moved");
    EXPECT_EQ(Sql("SELECT mac_counter FROM lumivane_store"), "500\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM lumivane_station_log"), "1\n");

    std::string why;
    // A record opened on the same store appends a new entry after the moved one. ReadAll, given no
    // warning callback, returns both in order, with the moved line's details parsed so that
    // counter reads 500.
    auto record = PgStationRecord::Open(cluster->url(), 1, why);
    ASSERT_TRUE(record) << why;
    StationEntry e;
    e.time = "2026-12-18T06:00:00.000Z";
    e.op = "reboot";
    e.address = "127.0.0.10";
    ASSERT_EQ(record->Append(e), "");
    std::vector<StationEntry> entries;
    ASSERT_EQ(record->ReadAll(entries, nullptr), "");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].op, "set-mac");
    EXPECT_EQ(entries[0].details.value("counter", 0), 500);
    EXPECT_EQ(entries[1].address, "127.0.0.10");
}

}  // namespace
}  // namespace lv::store
