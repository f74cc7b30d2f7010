TESTSTAR NIGHT-ONE                 PH 0.1 trailing text
V         50000.10000        9.0000.010
V         5000O.20000        9.1000.010
V         50000.30000        9.2000.010
