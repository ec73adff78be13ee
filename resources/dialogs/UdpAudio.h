/*
 * Lays out a small form, as constant data, that asks for a host and a port.
 */
#pragma once
// Dialog resource "UdpAudio": where the played audio goes over UDP.

#include "platform/dialog/DialogTemplate.h"

namespace kv {

inline constexpr int kUdpAudioHost = 1201;
inline constexpr int kUdpAudioPort = 1202;
// 1 and 2 are the standard Windows numbers for OK and Cancel, the commands that Enter and Escape
// give in a dialog.
inline constexpr int kUdpAudioOk = 1;
inline constexpr int kUdpAudioCancel = 2;

// NumbersOnly limits the characters, not the value: the port field can still be empty or hold
// 70000, above the UDP maximum of 65535.
inline constexpr ControlTemplate kUdpAudioControls[] = {
    {ControlKind::Static, -1, "Host", 7, 9, 30, 9},
    {ControlKind::Edit, kUdpAudioHost, "", 40, 7, 130, 12},
    {ControlKind::Static, -1, "Port", 7, 25, 30, 9},
    {ControlKind::Edit, kUdpAudioPort, "", 40, 23, 40, 12, NumbersOnly},
    {ControlKind::Static, -1, "127.0.0.1 keeps the audio on this computer.", 7, 40, 170, 9},
    {ControlKind::DefPushButton, kUdpAudioOk, "OK", 66, 55, 50, 14},
    {ControlKind::PushButton, kUdpAudioCancel, "Cancel", 120, 55, 50, 14},
};

inline constexpr DialogTemplate kUdpAudioDialog{
    "UdpAudio", "UDP audio destination", 185, 75, {}, kUdpAudioControls};

} // namespace kv
