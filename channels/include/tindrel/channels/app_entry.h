#pragma once

#include "messenger.h"

class QWidget;

// The one entry of the App library, resolved by the host after loading it.
// The host hands over its end of the channel pipe and the surface on which App
// draws; nothing else crosses between the two deliverables.

inline constexpr int kTindrelAppAbiVersion = 1;
inline constexpr const char* kTindrelAppEntrySymbol = "tindrelAppMain";

struct TindrelAppHost {
    int abiVersion;
    tindrel::channels::BinaryMessenger* messenger; // App's end; owned by the host
    QWidget* view;                                 // drawing surface; owned by the host
};

// Returns 0 when App started; anything else means it could not.
using TindrelAppEntry = int (*)(const TindrelAppHost* host);
