// What the DISTRHO Plugin Framework needs to know of our DPF-made test
// plug-in: its name, its channels and what it offers.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Corvantic"
#define DISTRHO_PLUGIN_NAME "Ambrelink DPF Gain"
#define DISTRHO_PLUGIN_URI "urn:corvantic:ambrelink:dpf-gain"

#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
