TESTSTAR NIGHT-ONE                 PH 0.1 trailing text
V         50000.10000        9.0000.010
X a skipped record
V         50000.20000        9.1000.000

vSTAR2   NIGHT-TWO                 PH 0.5
V         50000.30000        9.200-.010
V         50000.40000        9.300  12
* end of data
V         50000.50000        9.4000.010
