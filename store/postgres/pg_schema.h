#pragma once
// The shared store's tables, made on first use and versioned:
//   lumivane_store        one row: the schema's version, the MAC counter and the line's step
//   lumivane_mac          one row per MAC ever taken from the counter: reserved before its 2:5
//                         was sent, then given (sent whole) or unsent (the send failed)
//   lumivane_station_log  the station record of every station, one JSON entry a row
// The step is the store's, set when the store is made: stations of one line that stepped
// differently would hand out each other's addresses.

#include <cstdint>
#include <string>

namespace lv::store {

class PgConnection;

constexpr int kStoreSchemaVersion = 1;

struct StoreState {
    int32_t counter = 0;
    int32_t step = 0;
};

// Makes the tables if they are missing, and the store with `step` and counter 0 if it is new.
// Empty text, or why the store cannot be used (an unknown newer schema). `state` gets what the
// store holds.
std::string PrepareStore(PgConnection& db, int32_t step, StoreState& state);

// The refusal when the station's step is not the store's.
std::string StepDiffersText(int32_t storeStep, int32_t stationStep);

}  // namespace lv::store
