#include "server/plugin_factories.h"

namespace ambrelink {

PluginFactory::PluginFactory(PluginEntry& entry)
    : FactoryBase(factoryObjectName),
      filterName(entry.FullName),
      clsidPlug(&entry.clsidPlug),
      clsidProps(&entry.clsidProps),
      pluginPath(entry.FullPath),
      entry(&entry) {}

PluginPageFactory::PluginPageFactory(const PluginEntry& entry)
    : FactoryBase(factoryObjectName),
      pageTitle(entry.FullName),
      clsidProps(&entry.clsidProps),
      cxEditor(entry.cxEditor),
      cyEditor(entry.cyEditor) {}

}  // namespace ambrelink
