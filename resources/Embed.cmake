# Writes INPUT as a byte array into the C++ file OUTPUT, with the
# @KIVOFS_VERSION_...@ placeholders replaced by the values given with -D.
file(READ ${INPUT} TEXT)
string(CONFIGURE "${TEXT}" TEXT @ONLY)
string(HEX "${TEXT}" HEX)
string(LENGTH "${HEX}" HEX_LENGTH)
math(EXPR SIZE "${HEX_LENGTH} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" BYTES "${BYTES}")
file(WRITE ${OUTPUT} "// Generated from the default configuration document.\n#include \"resources/EmbeddedConfig.h\"\n\nnamespace kfs {\nnamespace {\nconst unsigned char kBytes[] = {\n${BYTES}0};\n}  // namespace\n\nstd::string_view EmbeddedConfig() {\n  return std::string_view(reinterpret_cast<const char*>(kBytes), ${SIZE});\n}\n\n}  // namespace kfs\n")
