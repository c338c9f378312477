# The solution API and the solution set-up from a model.
target_sources(qvkiv PRIVATE solapi.cpp solapilife.cpp solapisurf.cpp solapilight.cpp
                             solapipick.cpp solapiray.cpp
                             setup.cpp setupcollect.cpp setupgroup.cpp)

qv_test(radiosity_solapi_test SOURCES tests/solapi_test.cpp tests/solapi_energy_test.cpp
        tests/procparams_reach_test.cpp
        LINKS qvkiv)
add_dependencies(radiosity_solapi_test catalogues)

qv_test(radiosity_setup_test SOURCES tests/setup_test.cpp LINKS qvkiv)
add_dependencies(radiosity_setup_test catalogues)
