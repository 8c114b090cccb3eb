// The DirectShow base classes, for filter code: one include gives the
// platform's DirectShow declarations and every base class, as the
// platform's own streams.h does.
#pragma once

#include "dshow/platform.h"

#include "dshow/sync.h"
#include "dshow/unknown.h"
#include "dshow/media_type.h"
#include "dshow/media_sample.h"
#include "dshow/allocator.h"
#include "dshow/setup_data.h"
#include "dshow/setup_registration.h"
#include "dshow/base_filter.h"
#include "dshow/base_pin.h"
#include "dshow/input_pin.h"
#include "dshow/output_pin.h"
#include "dshow/pos_pass_thru.h"
#include "dshow/transform_filter.h"
#include "dshow/trans_in_place_filter.h"
#include "dshow/persist_stream.h"
