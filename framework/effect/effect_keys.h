#pragma once
// The key tables of effect records under the names the effect commands use. The row format,
// reader and writer are the key-frame tables' own (framework/scene/key_table.h).
#include "framework/scene/key_table.h"

namespace bren {

template <class V>
using typed_key_table = TKeyTable<V>;

using CKeyByte = CByteKeyValue;
using CKeyShort = CShortKeyValue;
using CKeyShort2 = CShort2KeyValue;
using CKeyInt = CIntKeyValue;
using CKeyIntShort = CIntShortKeyValue;
using CKeyFloat = CFloatKeyValue;
using CKeyFloat2 = CFloat2KeyValue;
using CKeyVec3 = CVec3KeyValue;
using CKeyFloat4 = CFloat4KeyValue;
using CKeyFloat7 = CFloat7KeyValue;
using CKeyFloat10 = CFloat10KeyValue;
using CKeyIntList = CIntArrayKeyValue;
using CKeyString = CStringKeyValue;

} // namespace bren
