# Test files a unity build compiles on their own (globs allowed): each defines a file-local
# name (a helper, a constant, a test fixture) that another file of its test program defines
# too. The tests of the resource database and of the controls share most of their helpers'
# names.
set(KR_UNITY_ALONE
  buffers2d/canvas/tests/TovSpanCanvasTest.cpp
  buffers2d/spans/tests/SpanFiller555Test.cpp
  buffers2d/spans/tests/SpanFiller565Test.cpp
  buffers2d/spans/tests/SpanFiller8888Test.cpp
  buffers2d/spans/tests/SpanFiller8Test.cpp
  console/tests/ConfigurationManagerTest.cpp
  content/tests/InteractionTableTest.cpp
  content/tests/ObjectDefinitionTest.cpp
  content/tests/PackFileTest.cpp
  fonts/scaler/tests/TrueTypeReaderTests.cpp
  fonts/scaler/tests/Type1ReaderTests.cpp
  fonts/tests/MachineFontFoldersTest.cpp
  framework/com/tests/ConnectableTest.cpp
  framework/files/tests/KRFileSystemTest.cpp
  framework/files/tests/KRFileTest.cpp
  framework/files/tests/KRIniFileTest.cpp
  framework/readers/tests/XMLReaderTest.cpp
  framework/threads/tests/MessageServerTest.cpp
  framework/threads/tests/TimerObjectTest.cpp
  graphics/tests/MemorySurfaceTest.cpp
  graphics/tests/StateKindsTest.cpp
  graphics/tests/VertexFormatTest.cpp
  math/tests/IntersectionVolumesTest.cpp
  math/tests/LinearTestsTest.cpp
  platform/d3d9/tests/SoftwareDevice9Test.cpp
  controls/tests/*.cpp
  resdb/tests/*.cpp
)

# Marks the files of KR_UNITY_ALONE in the given folders' targets.
function(kr_unity_alone)
  set(dirs "")
  foreach(dir ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      list(APPEND dirs ${PROJECT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
  set(files "")
  foreach(pattern ${KR_UNITY_ALONE})
    file(GLOB matched ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND files ${matched})
  endforeach()
  if(files)
    set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
