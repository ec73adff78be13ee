#!/usr/bin/env python3
"""png2pdf.py IN.png OUT.pdf: a one-page PDF that shows the PNG picture, for groff's
PDF output to place (gropdf embeds PDF pages, not PNG files). The PNG's compressed image
data goes into the PDF as it is, so nothing is decoded or lost. Takes what the help's
pictures are: 8-bit RGB or palette PNG files without interlacing."""
import struct
import sys
import zlib


def chunks(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def image_object(png):
    header, palette, idat = None, b'', b''
    for kind, body in chunks(png):
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if interlace or colour not in (2, 3) or (colour == 2 and depth != 8):
        raise ValueError('only non-interlaced 8-bit RGB or palette PNG files are taken')
    colours = 3 if colour == 2 else 1
    if colour == 2:
        space = '/DeviceRGB'
    else:
        space = '[/Indexed /DeviceRGB %d <%s>]' % (len(palette) // 3 - 1, palette.hex())
    params = '<< /Predictor 15 /Colors %d /BitsPerComponent %d /Columns %d >>' % (colours, depth, width)
    head = ('<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d '
            '/Filter /FlateDecode /DecodeParms %s /Length %d >>' % (width, height, space, depth, params, len(idat)))
    return width, height, head.encode() + b'\nstream\n' + idat + b'\nendstream'


def pdf(png):
    width, height, image = image_object(png)
    content = ('q %d 0 0 %d 0 0 cm /Im0 Do Q' % (width, height)).encode()
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 4 0 R >> >> '
         '/Contents 5 0 R >>' % (width, height)).encode(),
        image,
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
    ]
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return bytes(out)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], 'rb') as f:
        document = pdf(f.read())
    with open(sys.argv[2], 'wb') as f:
        f.write(document)
