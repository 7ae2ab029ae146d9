#pragma once
// The Tailscale status as the pages read it: the engine's records (ZovavuTailscale.h) under
// the pages' names, with what the pages derive from them.

#include "Library/engine/ZovavuTailscale.h"

namespace kelvra {

using TailscalePeerData = ZovavuTailscalePeer;
using TailscaleUserGroupData = ZovavuTailscaleUserGroup;
using TailscaleEndpointData = ZovavuTailscaleEndpointStatus;

namespace TailscaleStatusRecords {

// The peer's title: the first non-empty label of its DNS name, else its host name.
QString displayName(const TailscalePeerData& peer);
// A peer row's identity within one page: its endpoint and stable ID, so two peers without a
// DNS name never collide.
QString rowID(const QString& endpointTag, const TailscalePeerData& peer);
// An exit node is in use, or some peer other than this device offers itself as one.
bool hasExitNodeOptions(const TailscaleEndpointData& endpoint);
// The peer can be reached by SSH from this device: online, with host keys and an address.
bool offersSSH(const TailscalePeerData& peer);

} // namespace TailscaleStatusRecords

} // namespace kelvra
