// Choosing entries of the station record (since a date, a MAC, an address, an operation) and
// writing them as text, JSON lines and CSV.
#include <gtest/gtest.h>

#include "store/station_log_query.h"

namespace lv::store {
namespace {

// The helper fixes program, version, user, host and outcome. unitMac defaults to empty, and an
// entry without one gets no unit_mac field in the text form.
StationEntry Entry(std::string time, std::string op, std::string address, Json details, std::string unitMac = "")
{
    StationEntry e;
    e.time = std::move(time);
    e.program = "lumivane-cli";
    e.version = "8.3.0.8";
    e.user = "op";
    e.host = "station-2";
    e.address = std::move(address);
    e.op = std::move(op);
    e.outcome = "ok";
    e.details = std::move(details);
    e.unitMac = std::move(unitMac);
    return e;
}

// Index 0 falls just before midnight and index 1 exactly at it. Entries 0 to 2 concern one unit: 0
// gives it its MAC in details, and 1 and 2 carry that MAC as unitMac. Entry 1 moves its address
// from .5 to .6 through details ip.
const std::vector<StationEntry> kRecord = {
    Entry("2026-12-17T23:59:59.999Z", "set-mac", "127.0.0.5", {{"mac", "00-00-00-00-01-00"}, {"counter", 256}}),
    Entry("2026-12-18T00:00:00.000Z", "set-ip", "127.0.0.5", {{"ip", "127.0.0.6"}}, "00-00-00-00-01-00"),
    Entry("2026-12-18T08:15:00.000Z", "reboot", "127.0.0.6", Json::object(), "00-00-00-00-01-00"),
    Entry("2026-12-18T09:00:00.000Z", "set-mac", "127.0.0.7", {{"mac", "00-00-00-00-01-01"}, {"counter", 257}}),
};

StationLogFilter Filter(std::string since, std::string mac, std::string address, std::string op)
{
    StationLogFilter f;
    f.since = std::move(since);
    f.mac = std::move(mac);
    f.address = std::move(address);
    f.op = std::move(op);
    return f;
}

// Chosen returns, in order, the indexes of the kRecord entries that Matches accepts, so each
// expectation lists the entries a filter picks.
std::vector<int> Chosen(const StationLogFilter& filter)
{
    std::vector<int> out;
    for (size_t i = 0; i < kRecord.size(); ++i)
        if (Matches(kRecord[i], filter))
            out.push_back(static_cast<int>(i));
    return out;
}

// since keeps entries at or after the time given. A bare date starts at midnight, dropping index
// 0, one millisecond earlier. 08:15 keeps index 2, at 08:15:00, and 08:15:01 drops it. A MAC
// matches details mac or unitMac once ParseMacText has fixed the spelling. An address matches the
// entry's address or details ip.
TEST(StationLogQuery, FiltersBySinceMacAddressAndOperation)
{
    EXPECT_EQ(Chosen(Filter("", "", "", "")), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Chosen(Filter(*ParseSinceDate("2026-12-18"), "", "", "")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Chosen(Filter(*ParseSinceDate("2026-12-18T08:15"), "", "", "")), (std::vector<int>{2, 3}));
    EXPECT_EQ(Chosen(Filter(*ParseSinceDate("2026-12-18 08:15:01Z"), "", "", "")), (std::vector<int>{3}));
    // The MAC it was given, or the MAC it had before; any spelling.
    EXPECT_EQ(Chosen(Filter("", *ParseMacText("00:00:00:00:01:00"), "", "")), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Chosen(Filter("", *ParseMacText("00-00-00-00-01-01"), "", "")), (std::vector<int>{3}));
    // The address it had, or the one it was given.
    EXPECT_EQ(Chosen(Filter("", "", "127.0.0.6", "")), (std::vector<int>{1, 2}));
    EXPECT_EQ(Chosen(Filter("", "", "", "set-mac")), (std::vector<int>{0, 3}));
    EXPECT_EQ(Chosen(Filter("", "", "127.0.0.5", "set-ip")), (std::vector<int>{1}));
}

// Refused: a day-first dotted date, an hour without its leading zero, a word, a MAC of five groups
// and a non-hex digit. An accepted MAC comes back in lower case with dashes.
TEST(StationLogQuery, RefusesDatesAndMacsItCannotRead)
{
    EXPECT_FALSE(ParseSinceDate("18.12.2026"));
    EXPECT_FALSE(ParseSinceDate("2026-12-18T8:15"));
    EXPECT_FALSE(ParseSinceDate("yesterday"));
    EXPECT_FALSE(ParseMacText("00-00-00-00-01"));
    EXPECT_FALSE(ParseMacText("00-00-00-00-01-0g"));
    EXPECT_EQ(ParseMacText("00:0A:00:00:01:FF"), "00-0a-00-00-01-ff");
}

// A text line is time, op, address and outcome, then unit_mac= if set, then each details field as
// key=value in the order given. CSV ends rows with CRLF and leaves empty fields blank. A field
// holding a quote or comma is quoted with inner quotes doubled, as the label and the details JSON
// show.
TEST(StationLogQuery, WritesTextJsonLinesAndCsv)
{
    const std::vector<StationEntry> two = {kRecord[1], kRecord[3]};
    EXPECT_EQ(StationLogText(two),
              "2026-12-18T00:00:00.000Z set-ip 127.0.0.5 ok unit_mac=00-00-00-00-01-00 ip=127.0.0.6\n"
              "2026-12-18T09:00:00.000Z set-mac 127.0.0.7 ok mac=00-00-00-00-01-01 counter=257\n");
    EXPECT_EQ(StationLogJsonLines({kRecord[2]}),
              R"({"time":"2026-12-18T08:15:00.000Z","program":"lumivane-cli","version":"8.3.0.8","user":"op",)"
              R"("host":"station-2","address":"127.0.0.6","camera":{"version":"","description":""},)"
              R"("unit":{"mac":"00-00-00-00-01-00"},"op":"reboot","outcome":"ok","details":{}})"
              "\n");
    StationEntry quoted = kRecord[3];
    quoted.unitLabel = "SN \"7\", box 2";
    EXPECT_EQ(StationLogCsv({quoted}),
              "time,program,version,user,host,address,camera_version,camera_description,unit_mac,unit_label,op,"
              "outcome,details\r\n"
              "2026-12-18T09:00:00.000Z,lumivane-cli,8.3.0.8,op,station-2,127.0.0.7,,,,\"SN \"\"7\"\", box 2\","
              "set-mac,ok,\"{\"\"mac\"\":\"\"00-00-00-00-01-01\"\",\"\"counter\"\":257}\"\r\n");
}

}  // namespace
}  // namespace lv::store
