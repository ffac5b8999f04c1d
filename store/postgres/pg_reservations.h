#pragma once
// The MAC reservations a station left behind: taken from the counter, then never marked given
// or unsent, because the station died (or lost the store) between the reservation and the
// note after the send. Whether the camera took the address nobody knows but the camera: the
// operator looks (lumivane-cli discover shows each camera's MAC). The counter has moved past
// every one of them, so none is ever handed out again.

#include <cstdint>
#include <string>
#include <vector>

namespace lv::store {

struct MacReservation {
    int32_t counter = 0;
    std::string mac;          // "00-00-00-00-01-00"
    std::string state;        // "reserved", "given", "unsent"
    std::string host;         // the station that took it
    int pid = 0;              // its process
    std::string address;      // the camera it was for
    std::string reservedAt;   // when, UTC
};

// Every reservation not settled (state "reserved"), lowest counter first; an assignment in
// progress on another station is among them for the moment it takes. Empty text, or why the
// store could not be read.
std::string ReservationsLeft(const std::string& url, std::vector<MacReservation>& out);
// Every row of the counter, settled or not, lowest first: for audits and tests.
std::string AllReservations(const std::string& url, std::vector<MacReservation>& out);

}  // namespace lv::store
