// The pass machine the solution and model displays share: the eight
// numbered passes run in order until the draw is stopped, and the state
// pieces their pass tables are made of (not exported).
#pragma once

// Blending with the factors one and zero.
void displayBlendOpaque();
// Blending with source alpha and one minus source alpha.
void displayBlendAlpha();
// Blending with zero and the source colour: the frame buffer is filtered
// by the surface colour.
void displayBlendFilter();

// Pass 0 as both displays start it: depth writes on, offset -1 when
// `offset`; in mode 75 opaque blending and the background colour, in mode
// 197 alpha blending (line smoothing on) and the line colour, in mode 154
// blending source alpha and one (line smoothing on), else opaque blending.
void displayPassZeroState(bool offset);
// The outline pass of the outline-overlay modes: offset +1 (unless the
// outlines are drawn depth only), alpha blending when line smoothing is on,
// depth writes off, the line colour.
void displayOutlinePassState();

// One pass of a display: sets the pass's state and returns whether it
// draws anything.
using displayPassState = bool (*)(int pass, void *user);
// Runs passes 0 to 7 until the draw is stopped: each with its number
// published and the decimation counter reset, its state set, then drawn.
void displayRunPasses(displayPassState state, void (*draw)(void *user), void *user);
