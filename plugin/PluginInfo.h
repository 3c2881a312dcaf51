// The five plugin-info operations, handed to the host for the plugin-info interface. Each takes
// one record, returns 1 when the record is null or its size field is wrong, and 0 otherwise.
#pragma once

namespace movfx {

int getPluginInfo(void* record);
int getInterfaceCount(void* record);
int getInterfaceList(void* record);
int getImplementationCount(void* record);
int getImplementationList(void* record);

}  // namespace movfx
