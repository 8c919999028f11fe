# CTest labels of the test cases, so that a run can pick its cases by what
# they need and what they cost:
#   unit         in the test's own process: no socket, no child process
#   loopback     over loopback sockets, to the simulator in-process or as a
#                child process, or with other programs as child processes
#   fault        faults made for real: network namespaces, private mounts,
#                a simulator process that is killed or cut off
#   realtime     waits out one of the library's real time limits (seconds)
#   concurrency  threads against threads: what the ThreadSanitizer run takes
# Every case has exactly one of unit, loopback and fault, and may have
# realtime and concurrency besides. The fast inner loop: ctest -LE realtime.
#
# kovra_label_tests(<program> <unit|loopback|fault> [<label> <regex>]...)
#   The program's cases get the first label; a case whose CTest name matches a
#   regex gets that label too, or instead when it is unit, loopback or fault.
#   A new test program needs a line below; configuring without one fails, so
#   that no case lands in the fast loop unlabelled.

set(kovra_where_labels unit loopback fault)

function(kovra_label_tests program where)
  set(rules "${ARGN}")
  list(LENGTH rules count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "kovra_label_tests(${program}): every label needs its regex")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${program}_labels.cmake")
  set(body "# Written by tests/testLabels.cmake: the labels of ${program}'s cases.\n")
  string(APPEND body "foreach(test IN LISTS ${program}_TESTS)\n  set(where ${where})\n  set(also)\n")
  while(rules)
    list(POP_FRONT rules label regex)
    if(label IN_LIST kovra_where_labels)
      string(APPEND body "  if(test MATCHES [==[${regex}]==])\n    set(where ${label})\n  endif()\n")
    else()
      string(APPEND body "  if(test MATCHES [==[${regex}]==])\n    list(APPEND also ${label})\n  endif()\n")
    endif()
  endwhile()
  string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${where};\${also}\")\nendforeach()\n")
  file(WRITE "${script}" "${body}")
  set_property(GLOBAL APPEND PROPERTY kovra_labelled_programs ${program})
  set_property(GLOBAL PROPERTY kovra_label_script_${program} "${script}")
endfunction()

# The programs that have a concurrency case: the ThreadSanitizer run builds
# only these (target concurrencyTests).
function(kovra_add_label_scripts programs_var)
  get_property(labelled GLOBAL PROPERTY kovra_labelled_programs)
  set(concurrent)
  foreach(program ${${programs_var}})
    if(NOT program IN_LIST labelled)
      message(FATAL_ERROR "tests/testLabels.cmake has no labels for ${program}: add a kovra_label_tests line")
    endif()
    get_property(script GLOBAL PROPERTY kovra_label_script_${program})
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    file(READ "${script}" body)
    if(body MATCHES "APPEND also concurrency")
      list(APPEND concurrent ${program})
    endif()
  endforeach()
  add_custom_target(concurrencyTests DEPENDS ${concurrent})
endfunction()

kovra_label_tests(acquiredInterferogramTest unit)
kovra_label_tests(acquisitionTest loopback
  concurrency "."
  realtime "^AcquisitionTest\\.(SilentInstrumentEndsWithTheDeadmanTimeoutJustOverTwentySeconds|RestartOnTheErrorEventOfAnUnreachableInstrumentIsNotRefused|RefusedRestartKeepsTheCodeOfTheFailedRun|ConnectAfterAStopThatGaveUpWaitingTellsTheRealState)$")
kovra_label_tests(childProcessTest loopback)
kovra_label_tests(connectionTest loopback
  concurrency "^ConnectionTest\\."
  realtime "^Greetings/RefusedGreetingTest\\.|^Replies/CommandReplyTest\\..*/none$")
kovra_label_tests(consoleTest loopback)
kovra_label_tests(errorTextTest unit)
kovra_label_tests(eventApiTest unit
  concurrency ".")
kovra_label_tests(fastProcessingTest unit)
kovra_label_tests(faultNamespaceTest fault
  concurrency "."
  realtime "/awaitingTheDeadmanTime$")
kovra_label_tests(faultTest fault
  concurrency ".")
kovra_label_tests(frameFormatTest unit)
kovra_label_tests(fuzzRegressionTest unit)
kovra_label_tests(hostProcessSafetyTest loopback)
kovra_label_tests(idleWaitTest loopback)
kovra_label_tests(instrumentsTest loopback
  concurrency "^Troubles/TwoInstrumentsTest\\.")
kovra_label_tests(interferogramProcessingTest unit)
kovra_label_tests(libraryPinTest loopback)
kovra_label_tests(logTest unit
  concurrency "^LogCallback(Concurrency)?\\.")
kovra_label_tests(multifileWriterTest unit)
kovra_label_tests(platformTest unit
  concurrency "^(Event|WaitForAnyEventEdges|Sets/WaitForAnyEvent|InterruptedWait)\\.")
kovra_label_tests(resultSlotsTest unit
  concurrency "^DoubleBuffer\\.")
kovra_label_tests(polystyreneSpectrumTest loopback)
kovra_label_tests(sampleInterferogramTest unit)
kovra_label_tests(acquisitionWorkerTest unit
  concurrency "."
  realtime "^Cases/IgnoredKillTest\\.")
kovra_label_tests(scriptedPeerTest unit)
kovra_label_tests(unansweredConnectTest loopback
  realtime "^Places/ConnectLimitTest\\."
  concurrency "^Calls/StopBesideWaitingCallTest\\.")
kovra_label_tests(simulatorControlTest unit
  loopback "^ControlServerTest\\.")
kovra_label_tests(simulatorProgramTest loopback
  unit "^(Options/)?CommandLineTest\\.")
kovra_label_tests(simulatorStreamTest loopback
  unit "^(FrameEncoderTest|InterferogramSynthTest|Shapes/InterferogramSynthTest|Chunkings/ScanPlanTest|Frames/KeptFrameTest)\\.")
kovra_label_tests(simulatorTest loopback
  unit "^Cases/CommandParserTest\\.")
kovra_label_tests(spcReaderTest unit)
kovra_label_tests(spcToolTest unit
  loopback "^SpcToolFiles\\.TheProgramExitsWithTheToolsStatus$")
kovra_label_tests(spectrometerTest loopback
  realtime "^SpectrometerTest\\.(ReadFiberStopsAtTheFirstFailingCommand|ValveCommandsPassOnTheCommandResult)$")
kovra_label_tests(spectrumBesideAcquisitionTest loopback)
kovra_label_tests(spectrumLineShapeTest unit)
kovra_label_tests(spectrumRefusalTest unit)
kovra_label_tests(spectrumTest unit
  concurrency "^SpectrumThreads\\.")
kovra_label_tests(streamSearchTest unit)
kovra_label_tests(systemSocketPortTest loopback)
kovra_label_tests(threadPriorityTest unit)
kovra_label_tests(wilReceiveUnlessSetTest loopback)
kovra_label_tests(wilTest loopback
  concurrency "^(ConnectedPair|Acts/WaitReadableEnd)\\."
  realtime "^ConnectedPair\\.(SendToAPeerThatTakesNothingGivesUpAfterFiveSeconds|CloseReturnsSoonEvenWithUnsentData)$")
kovra_label_tests(wilTextTest unit)
# Windows only (win32/)
kovra_label_tests(eventHandleTest unit
  loopback "^HostHandleAcquisition\\.")
kovra_label_tests(platformBackendTest unit)
kovra_label_tests(winsockLayerTest loopback
  realtime "^Connected\\.LingerCloseOfUnsentDataStaysWithinItsSecond$")
