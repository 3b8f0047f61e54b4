// The commands this tamsel takes, as the run report lists them: one entry per keyword of the
// keyword table, in its order, with the command's opcode, execution class and whether it needs
// "-o". The list is made from the command list (manager/commands.h), so it is what this binary
// parses and runs, whatever release a reader expects.
#pragma once

class JsonWriter;

// Writes the member "supportedCommands" (an array) into the object being written.
void WriteSupportedCommands(JsonWriter& w);
