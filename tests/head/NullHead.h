/*
 * Every override returns a fixed answer without reading its arguments: the calls that act report
 * success, while the position and description queries report failure. A derived double therefore
 * sees only the calls it overrides itself.
 */
#pragma once
// A head client that takes every call and reports nothing: a head double overrides only what its
// test watches.

#include "head/Tiltrax.h"

#include <string>

class CNullHead : public CTiltrax {
public:
    bool register_client(const std::string&, bool) override { return true; }
    bool start_enumeration() override { return true; }
    bool reset_enumeration() override { return true; }
    int next_device(std::string*) override { return -1; }
    bool use_device(int, bool) override { return true; }
    bool move_to(float, float) override { return true; }
    bool move_by(float, float) override { return true; }
    int send_command(const std::string&) override { return 1; }
    // Returns false without writing to either reference, so callers keep the values they passed
    // in.
    bool get_position(float&, float&) override { return false; }
    bool get_current_description(std::string&) override { return false; }
    void reserved_1(void*) override {}
    void reserved_2(void*) override {}
    bool reserved_3() override { return false; }
    void release() override {}
    int get_device_handle() override { return 0; }
    bool get_description(int, std::string&) override { return false; }
    int get_device_count() override { return 1; }
    bool register_window(std::int32_t, UINT, int) override { return true; }
    void set_channel(bool) override {}
};
