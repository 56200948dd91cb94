% The peer's side of the load comparison: loads one file of facts (Prolog
% source, or its qcompile'd .qlf) and prints the wall milliseconds it took.
%   swipl prolog_load.pl FILE
:- initialization(main, main).

main :-
    current_prolog_flag(argv, Argv),
    last(Argv, File),
    get_time(T0),
    load_files(File, [silent(true)]),
    get_time(T1),
    Ms is (T1 - T0) * 1000,
    format("~3f~n", [Ms]).
