#pragma once
// Whether the network tests of the tools page run inside kelvra-system (and may go through
// a chosen outbound) rather than in the application: while a remote server is controlled
// (its engine, through the environments' CommandTarget) or the loaded profile's tunnel is
// connected or reasserting. Whenever the outbound row is offered this holds, so a chosen
// outbound is never silently dropped by a run in the application.

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;

bool testsThroughService(const ExtensionEnvironments& environments);
// The local half: the profile's tunnel is connected or reasserting.
bool profileCarriesTests(const ExtensionProfile* profile);

} // namespace kelvra
