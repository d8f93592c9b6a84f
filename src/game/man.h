// The man's update: keys to turning, walking, running and the start of a
// swing; stamina; footsteps.
#pragma once

// ProcessAction(0): called first in the update pass of every frame.
void ProcessMan();
