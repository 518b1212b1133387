// What the video chip draws into: the front end's frame buffer, its line stride and its palette.
#ifndef VICOUTPUT_H
#define VICOUTPUT_H

#include "sysdeps.h"

// A drawn frame: raster lines 16 to 287, 384 pixels each
const int DISPLAY_X = 384;
const int DISPLAY_Y = 272;

// The front end side of the video chip. The chip asks for the buffer and its stride at
// construction and at every frame start, so the front end may switch buffers between frames.
class VICOutput {
public:
	// First byte of a byte-per-pixel frame buffer (null: frames are counted, not drawn)
	virtual uint8 *BitmapBase() = 0;
	// Bytes from one frame buffer line to the next
	virtual int BitmapXMod() = 0;
	// Sets the palette; colors[b] becomes the pixel value of C64 colour (b AND 15), b = 0..255
	virtual void InitColors(uint8 *colors) = 0;

protected:
	~VICOutput() = default;
};

#endif
