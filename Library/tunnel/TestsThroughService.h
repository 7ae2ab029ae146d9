#pragma once
// Whether the network tests of the tools page run inside kelvra-system (and may go through
// a chosen outbound) rather than in the application: while the loaded profile's tunnel is
// connected or reasserting, the same condition that offers the outbound row. Controlling a
// remote server will count here too once that exists.

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;

bool testsThroughService(const ExtensionEnvironments& environments);
// The local half: the profile's tunnel is connected or reasserting.
bool profileCarriesTests(const ExtensionProfile* profile);

} // namespace kelvra
