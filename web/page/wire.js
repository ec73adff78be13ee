// The server's binary messages (the layout is web/WireFormat.h).
"use strict";
const Wire = {
  kinds: { audioOpus: 1, audioPcm: 2, row: 3, status: 4 },
  modes: ["fm", "am", "usb", "lsb", "cw", "drm", "cqam", "ubs", "lbs", "ams"],
  parse(buffer) {
    const v = new DataView(buffer);
    const kind = v.getUint8(0);
    if (kind === 1 || kind === 2)
      return { kind, channels: v.getUint8(1), rate: v.getUint32(4, true), sequence: v.getUint32(8, true),
               payload: new Uint8Array(buffer, 12) };
    if (kind === 3)
      return { kind, width: v.getUint16(2, true), sequence: v.getUint32(4, true), firstHz: v.getFloat64(8, true),
               binHz: v.getFloat64(16, true), levels: new Uint8Array(buffer, 24) };
    if (kind === 4) {
      const flags = v.getUint8(2);
      return { kind, mode: v.getUint8(1), stereo: !!(flags & 1), nr: !!(flags & 2), operator: !!(flags & 4),
               agc: v.getUint8(3) - 1, tunedHz: v.getInt32(4, true), centreHz: v.getInt32(8, true),
               rate: v.getInt32(12, true), upper: v.getFloat32(16, true), lower: v.getFloat32(20, true),
               dbfs: v.getFloat32(24, true), rowsDropped: v.getUint32(28, true),
               packetsDropped: v.getUint32(32, true), stepHz: v.getInt32(36, true) };
    }
    return null;
  },
};
