// Filter graph event codes for the native build, with the platform's values:
// the events a filter posts to its graph's event sink.
#pragma once

#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
