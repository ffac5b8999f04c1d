// Stations of one line on one shared store: lumivane-cli set-mac processes against simulated
// cameras on the test's own loopback network, a PostgreSQL cluster of the test's own. The
// addresses the cameras took are read from their logs of 2:5 messages (the payload's bytes as
// they came off the wire), never from the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <chrono>
#include <set>
#include <thread>

#include "camsim_process.h"
#include "case_address.h"
#include "pg_cluster.h"
#include "privileged_tests.h"
#include "run_process.h"
#include "temp_config.h"

namespace lv {
namespace {

using Json = nlohmann::json;

const std::vector<std::string> kSmall = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio", "--noise=0"};

// What 2:5 carries for counter n: bits 7..0, 15..8, 23..16, 31..24, then 00 00.
std::string SetMacPayload(uint32_t n)
{
    char hex[13];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x0000", n & 255, (n >> 8) & 255, (n >> 16) & 255, n >> 24);
    return hex;
}

class StoreStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        cluster = std::make_unique<test::PgCluster>();
        LV_SKIP_UNLESS_PRIVILEGED(cluster->missing());
    }
    // One camera per station, on hosts 1 to n of the test's network.
    std::vector<std::unique_ptr<test::CamsimProcess>> Cameras(int n)
    {
        std::vector<std::unique_ptr<test::CamsimProcess>> cameras;
        for (int s = 0; s < n; ++s)
            cameras.push_back(Camera(s + 1));
        return cameras;
    }
    std::unique_ptr<test::CamsimProcess> Camera(int host)
    {
        auto camera = std::make_unique<test::CamsimProcess>(LV_CAMSIM_PATH, test::CaseAddress(host), kSmall);
        EXPECT_TRUE(camera->ready());
        return camera;
    }
    std::vector<std::string> SetMac(const test::CamsimProcess& camera, std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {"set-mac", camera.ip(), "--stream-port", std::to_string(camera.streamPort()),
                                         "--control-port", std::to_string(camera.controlPort()), "--store", cluster->url()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static test::ProcessRun Cli(const std::vector<std::string>& args, int limitMs = -1)
    {
        return test::RunProcess(LV_CLI_PATH, args, limitMs);
    }
    // Every 2:5 payload the camera logged, in order.
    static std::vector<std::string> SetMacPayloads(const test::CamsimProcess& camera)
    {
        std::vector<std::string> out;
        std::ifstream in(camera.logPath());
        for (std::string line; std::getline(in, line);) {
            const Json j = Json::parse(line, nullptr, false);
            if (j.is_object() && j.value("class", -1) == 2 && j.value("code", -1) == 5)
                out.push_back(j.value("payload", ""));
        }
        return out;
    }
    static void WaitForPayloads(const test::CamsimProcess& camera, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (SetMacPayloads(camera).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string Sql(const std::string& sql)
    {
        const test::ProcessRun run = cluster->Sql(sql);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    test::TempConfigDir config;
    std::unique_ptr<test::PgCluster> cluster;
};

TEST_F(StoreStations, FourStationsGiveOneThousandDistinctConsecutiveAddresses)
{
    constexpr int kStations = 4;
    constexpr int kEach = 250;
    const auto cameras = Cameras(kStations);
    std::vector<int> failures(kStations, 0);
    std::vector<std::string> firstError(kStations);
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            const test::CamsimProcess& camera = *cameras[static_cast<size_t>(s)];
            for (int i = 0; i < kEach; ++i) {
                const test::ProcessRun run = Cli(SetMac(camera));
                if (run.exitCode != 0 && failures[static_cast<size_t>(s)]++ == 0)
                    firstError[static_cast<size_t>(s)] = run.err;
                // The camera drops a client when the next one connects ("replaced by a new
                // client"), as a camera does: the next station run waits until this one's 2:5
                // is in the camera's log, as a station waits for its operator to change units.
                WaitForPayloads(camera, static_cast<size_t>(i + 1));
            }
        });
    for (auto& t : stations)
        t.join();
    for (int s = 0; s < kStations; ++s)
        EXPECT_EQ(failures[static_cast<size_t>(s)], 0) << firstError[static_cast<size_t>(s)];

    std::multiset<std::string> sent;
    for (const auto& camera : cameras) {
        const std::vector<std::string> payloads = SetMacPayloads(*camera);
        EXPECT_EQ(payloads.size(), static_cast<size_t>(kEach));
        sent.insert(payloads.begin(), payloads.end());
    }
    std::multiset<std::string> expected;
    for (uint32_t n = 1; n <= kStations * kEach; ++n)
        expected.insert(SetMacPayload(n));
    EXPECT_TRUE(sent == expected) << "the cameras took " << sent.size() << " addresses, "
                                  << std::set<std::string>(sent.begin(), sent.end()).size() << " of them distinct";
    EXPECT_EQ(Sql("SELECT count(*), min(counter), max(counter), count(DISTINCT counter) FILTER (WHERE state = 'given')"
                  " FROM lumivane_mac"),
              "1000|1|1000|1000\n");
    EXPECT_EQ(Sql("SELECT mac_counter FROM lumivane_store"), "1000\n");
    // Each assignment is in the line's record once, with what the camera got.
    EXPECT_EQ(Sql("SELECT count(*), count(DISTINCT entry->'details'->>'mac') FROM lumivane_station_log"
                  " WHERE entry->>'op' = 'set-mac' AND entry->>'outcome' = 'ok'"),
              "1000|1000\n");
}

// Stations killed at random moments, some before their reservation, some between it and the
// send, some after: no camera ever gets an address another got, and every address the counter
// passed is in the store, given, unsent, or left behind as a reservation that `store pending`
// lists.
TEST_F(StoreStations, StationsKilledAtRandomNeverGiveAnAddressTwice)
{
    constexpr int kStations = 4;
    constexpr int kEach = 60;
    const auto cameras = Cameras(kStations);
    std::vector<std::thread> stations;
    std::vector<int> killed(kStations, 0);
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            std::mt19937 random(static_cast<unsigned>(std::random_device{}() + s));
            for (int i = 0; i < kEach; ++i) {
                // One run in three is killed somewhere in its first 280 ms (a run takes about 200).
                const int limit = random() % 3 == 0 ? static_cast<int>(20 + random() % 260) : -1;
                const test::ProcessRun run = Cli(SetMac(*cameras[static_cast<size_t>(s)]), limit);
                killed[static_cast<size_t>(s)] += run.killed;
            }
        });
    for (auto& t : stations)
        t.join();
    int kills = 0;
    for (int k : killed)
        kills += k;
    EXPECT_GT(kills, 0);

    std::map<std::string, int> times;
    for (const auto& camera : cameras)
        for (const std::string& p : SetMacPayloads(*camera))
            ++times[p];
    for (const auto& [payload, n] : times)
        EXPECT_EQ(n, 1) << payload << " went out " << n << " times";

    // The store's rows: every counter from 1 to the counter, once.
    const std::string counter = Sql("SELECT mac_counter FROM lumivane_store");
    const int last = std::stoi(counter);
    EXPECT_EQ(Sql("SELECT count(*), min(counter), max(counter) FROM lumivane_mac"),
              std::to_string(last) + "|1|" + std::to_string(last) + "\n");
    // What each camera took is in the store, given or reserved (killed between the send and the
    // note); nothing given was not taken.
    std::istringstream rows(Sql("SELECT counter, state FROM lumivane_mac ORDER BY counter"));
    int reserved = 0;
    for (std::string row; std::getline(rows, row);) {
        const int n = std::stoi(row.substr(0, row.find('|')));
        const std::string state = row.substr(row.find('|') + 1);
        const bool taken = times.count(SetMacPayload(static_cast<uint32_t>(n))) == 1;
        if (state == "given")
            EXPECT_TRUE(taken) << n << " is marked given but no camera took it";
        else if (state == "unsent")
            EXPECT_FALSE(taken) << n << " is marked unsent but a camera took it";
        else
            ++reserved;
    }
    for (const auto& [payload, n] : times) {
        bool inStore = false;
        for (int c = 1; c <= last && !inStore; ++c)
            inStore = SetMacPayload(static_cast<uint32_t>(c)) == payload;
        EXPECT_TRUE(inStore) << payload << " went out without a row in the store";
    }
    // `store pending` accounts for every reservation left behind.
    const test::ProcessRun pending = Cli({"store", "pending", "--store", cluster->url(), "--json"});
    EXPECT_EQ(pending.exitCode, 0) << pending.err;
    EXPECT_EQ(static_cast<int>(std::count(pending.out.begin(), pending.out.end(), '\n')), reserved) << pending.out;
    // The line goes on from where the counter is.
    const test::ProcessRun next = Cli(SetMac(*cameras[0], {"--json"}));
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(Json::parse(next.out).value("counter", 0), last + 1);
}

TEST_F(StoreStations, AStoppedDatabaseRefusesClearlyAndNothingIsSent)
{
    const auto camera = Camera(1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Cli(SetMac(*camera)).exitCode, 0);
        WaitForPayloads(*camera, static_cast<size_t>(i + 1));
    }
    ASSERT_TRUE(cluster->Stop());
    for (int i = 0; i < 3; ++i) {
        const test::ProcessRun run = Cli(SetMac(*camera));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(camera->ip() + ": the store " + cluster->url() + " cannot be reached (", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("); nothing was sent\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(SetMacPayloads(*camera), (std::vector<std::string>{"010000000000", "020000000000", "030000000000"}));
    ASSERT_TRUE(cluster->Start());
    EXPECT_EQ(Sql("SELECT mac_counter FROM lumivane_store"), "3\n");
    // Never the local counter meanwhile.
    EXPECT_EQ(config.readIni().find("MAC="), std::string::npos) << config.readIni();
    const test::ProcessRun after = Cli(SetMac(*camera));
    EXPECT_EQ(after.exitCode, 0) << after.err;
    WaitForPayloads(*camera, 4);
    EXPECT_EQ(SetMacPayloads(*camera).back(), "040000000000");
}

TEST_F(StoreStations, AStepOtherThanTheStoresIsRefusedAndNothingIsSent)
{
    const auto camera = Camera(1);
    config.writeIni("[NET]\nMAC=0\nMACSTEP=4\nSTORE=" + cluster->url() + "\n");
    // The first station makes the store, with its step; the STORE key is read from the file.
    const test::ProcessRun first = Cli({"set-mac", camera->ip(), "--stream-port", std::to_string(camera->streamPort()),
                                        "--control-port", std::to_string(camera->controlPort())});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    WaitForPayloads(*camera, 1);
    const test::ProcessRun other = Cli(SetMac(*camera, {"--step", "1"}));
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, camera->ip() + ": the shared store's MAC step is 4, this station's is 1: with a store, every "
                                        "station uses the store's step (set MACSTEP=4 or give no --step); nothing was sent\n");
    EXPECT_EQ(SetMacPayloads(*camera), std::vector<std::string>{"040000000000"});
}

TEST_F(StoreStations, AutoSetupTakesItsMacFromTheStoreAndRefusesWithoutIt)
{
    const auto camera = Camera(1);
    // The MAC step alone: the picture tests are not this test's.
    config.writeIni("[NET]\nMAC=41\nMACSTEP=1\nSTORE=" + cluster->url() +
                    "\n[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=0\ng_auto_light_on_flag=0\ng_auto_ir_switch_mod_flag=0\n");
    const std::vector<std::string> autosetup = {"autosetup", camera->ip(), "--stream-port", std::to_string(camera->streamPort()),
                                                "--control-port", std::to_string(camera->controlPort()), "--json"};
    const test::ProcessRun first = Cli(autosetup);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Json::parse(first.out).value("mac", ""), "00-00-00-00-00-01");
    WaitForPayloads(*camera, 1);
    ASSERT_TRUE(cluster->Stop());
    const test::ProcessRun refused = Cli(autosetup);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("the store " + cluster->url() + " cannot be reached ("), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("); nothing was sent"), std::string::npos) << refused.out;
    // One 2:5, from the store's counter; none from the station's 41 when the store was gone.
    EXPECT_EQ(SetMacPayloads(*camera), std::vector<std::string>{"010000000000"});
    EXPECT_NE(config.readIni().find("MAC=41\n"), std::string::npos);
}

TEST_F(StoreStations, AStationMovesItsCounterAndRecordIntoTheStoreOnce)
{
    const auto camera = Camera(1);
    config.writeIni("[NET]\nMAC=299\nMACSTEP=1\n");
    // Two assignments on the station's own counter, in its own record.
    for (int i = 0; i < 2; ++i) {
        const test::ProcessRun run = Cli({"set-mac", camera->ip(), "--stream-port", std::to_string(camera->streamPort()),
                                          "--control-port", std::to_string(camera->controlPort()), "--unit", "SN-" + std::to_string(i)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        WaitForPayloads(*camera, static_cast<size_t>(i + 1));
    }
    const test::ProcessRun init = Cli({"store", "init", "--from-ini", "--store", cluster->url()});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.out, "store: counter=301 step=1 record_lines=2 of 2\n");
    const test::ProcessRun again = Cli({"store", "init", "--from-ini", "--store", cluster->url()});
    EXPECT_EQ(again.out, "store: counter=301 step=1 record_lines=0 of 2\n");
    // The line runs on; a station whose counter is behind cannot move in any more.
    ASSERT_EQ(Cli(SetMac(*camera)).exitCode, 0);
    WaitForPayloads(*camera, 3);
    const test::ProcessRun behind = Cli({"store", "init", "--from-ini", "--store", cluster->url()});
    EXPECT_EQ(behind.exitCode, 1);
    EXPECT_EQ(behind.err, "lumivane-cli: the store already holds the MAC counter 302, further along than this station's "
                          "301; nothing was moved\n");
    EXPECT_EQ(SetMacPayloads(*camera), (std::vector<std::string>{"2c0100000000", "2d0100000000", "2e0100000000"}));
    // `log` reads the line's record: the moved lines and the new one.
    const test::ProcessRun log = Cli({"log", "--store", cluster->url(), "--op", "set-mac"});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    std::vector<std::string> macs;
    std::istringstream lines(log.out);
    for (std::string line; std::getline(lines, line);)
        macs.push_back(line.substr(line.find("mac=") + 4, 17));
    EXPECT_EQ(macs, (std::vector<std::string>{"00-00-00-00-01-2c", "00-00-00-00-01-2d", "00-00-00-00-01-2e"}));
}

}  // namespace
}  // namespace lv
