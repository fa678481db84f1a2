// The message tables as data. The rows common to both editions are written once; the start
// banners differ by edition. Ids are unique within each table, so the order of the rows has no
// effect on any lookup; the rows stand in ascending order of their ids.
#include "semiempirical/frame/message_table.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "lib/util/edition.hpp"

namespace {

// Start banners of the PELMO edition that differ from the NDO edition (first part).
constexpr MessageRow kPelmoBannersLead[] = {
    {0x2000, "Starting PELMO/1(CNDO) calculation for %s versions %s with %ld orbitals"},
    {0x2001, "Starting PELMO/2(INDO) calculation for %s versions %s with %ld orbitals"},
};

// Start banners with the same id and text in both editions.
constexpr MessageRow kSharedBanners[] = {
    {0x2002, "Starting MINDO/3 calculation for %s versions %s with %ld orbitals"},
    {0x2003, "Starting MNDO calculation for %s versions %s with %ld orbitals"},
    {0x2004, "Starting AM1 calculation for %s versions %s with %ld orbitals"},
};

// Start banners of the PELMO edition (second part).
constexpr MessageRow kPelmoBannersTail[] = {
    {0x2005, "Starting PELMO/3(RM1) calculation for %s versions %s with %ld orbitals"},
    {0x2006, "Starting PM3 calculation for %s versions %s with %ld orbitals"},
    {0x2007, "Starting ZINDO/1 calculation for %s versions %s with %ld orbitals"},
    {0x2008, "Starting ZINDO/S calculation for %s versions %s with %ld orbitals"},
    {0x2009, "Starting MNDO/d calculation for %s versions %s with %ld orbitals"},
};

// Start banners of the NDO edition (first part).
constexpr MessageRow kNdoBannersLead[] = {
    {0x2000, "Starting CNDO calculation for %s versions %s with %ld orbitals"},
    {0x2001, "Starting INDO calculation for %s versions %s with %ld orbitals"},
};

// Start banners of the NDO edition (second part).
constexpr MessageRow kNdoBannersTail[] = {
    {0x2005, "Starting PM3 calculation for %s versions %s with %ld orbitals"},
    {0x2006, "Starting ZINDO/1 calculation for %s versions %s with %ld orbitals"},
    {0x2007, "Starting ZINDO/S calculation for %s versions %s with %ld orbitals"},
    {0x2008, "Starting MNDO/d calculation for %s versions %s with %ld orbitals"},
};

// Status lines and progress reports.
constexpr MessageRow kStatusRows[] = {
    {0x2010, "Iteration = %d Difference = %.5f"},
    {0x2011, "E=%.4f Grad=%.3f Conv=%s(%d cycles %d points) [Iter=%d Diff=%.5f]"},
    {0x2012, "Time=%.4f ps Total Energy=%.4f kcal/mol T=%.2f K [Iter=%d Diff=%.5f]"},
    {0x2013, "Computing the force matrix: done %ld%%."},
    {0x2014, "E=%.4f Grad=%.3f NumOfNegEigenvalues=%d Conv=%s(%d cycles %d points) [Iter=%d Diff=%.5f]"},
    {0x2015, "Steps=%g Total Energy=%.4f kcal/mol T=%.2f K [Iter=%d Diff=%.5f]"},
    {0x2020, "Energy=%.6f Gradient=%.6f Symmetry=%.3s"},
    {0x2021, "Alpha: Orbital Index = %d Orbital Energy = %.6f(eV)"},
    {0x2022, "Beta: Orbital Index = %d Orbital Energy = %.6f(eV)"},
    {0x2023, "Natural Orbital: Orbital Index = %d  Occupancy = %.5f"},
    {0x2101, "Starting a singly excited CI calculation with %d configurations."},
    {0x2102, "Computing the integrals for CI matrix: done %ld%%."},
    {0x2103, "Computing the CI matrix..."},
    {0x2104, "Diagonalizing the CI matrix..."},
    {0x2105, "Computing the properties of the CI states..."},
    {0x2106, "Starting a microstate excited CI calculation with %d configurations."},
};

// Log reports.
constexpr MessageRow kLogRows[] = {
    {0x3000, "Convergence limit = %.7f  Iteration limit = %d"},
    {0x3010, "Accelerate convergence = %s"},
    {0x3020, "Optimization algorithm = %s"},
    {0x3030, "Criterion of RMS gradient = %.4f kcal/(A mol)  Maximum cycles = %d"},
    {0x3040, "Heat time = %.4f ps  Run time = %.4f ps\nCool time = %.4f ps  Time step = %.4f ps"},
    {0x3050, "Starting temperature = %.4f K  Simulation temperature = %.4f K"},
    {0x3060, "Final temperature = %.4f K  Temperature step = %.4f K"},
    {0x3070, "UHF Calculation:\n"},
    {0x3080, "RHF Calculation:\n"},
    {0x3090, "Number of electrons = %ld"},
    {0x30a0, "Singlet state calculation"},
    {0x30b0, "Doublet state calculation"},
    {0x30c0, "Triplet state calculation"},
    {0x30d0, "Quartet state calculation"},
    {0x30e0, "Quintet state calculation"},
    {0x30f0, "Sextet state calculation"},
    {0x30f1, "Septet state calculation"},
    {0x3100, "in which\nNumber of Alpha Electrons = %ld\nNumber of Beta Electrons = %ld"},
    {0x3110, "The next lowest singlet state calculation"},
    {0x3120, "The next lowest doublet state calculation"},
    {0x3130, "The next lowest triplet state calculation"},
    {0x3140, "The next lowest quartet state calculation"},
    {0x3150, "The next lowest quintet state calculation"},
    {0x3160, "The next lowest sextet state calculation"},
    {0x3170, "Configuration interaction will be used"},
    {0x3180, "The half-electron approximation will be used"},
    {0x3190, "Number of Double Occupied Levels = %ld"},
    {0x31a0, "Number of Single Occupied Levels = %ld"},
    {0x31b0, "Number of Levels with Occupancy %lf = %ld"},
    {0x31c0, "Charge on the System = %ld\nTotal Orbitals = %ld"},
    {0x31d0, "\nENERGIES AND GRADIENT"},
    {0x31e0, "Potential Energy                    = %15.7f (kcal/mol)"},
    {0x31f0, "Potential Energy                    = %15.9f (a.u.)"},
    {0x3200, "Total Energy                        = %15.7f (kcal/mol)"},
    {0x3210, "Total Energy                        = %15.9f (a.u.)"},
    {0x3220, "Binding Energy                      = %15.7f (kcal/mol)"},
    {0x3230, "Isolated Atomic Energy              = %15.7f (kcal/mol)"},
    {0x3240, "Electronic Energy                   = %15.7f (kcal/mol)"},
    {0x3250, "Core-Core Interaction               = %15.7f (kcal/mol)"},
    {0x3260, "Gradient                            = %15.7f (kcal/mol/Ang)"},
    {0x3270, "Heat of Formation                   = %15.7f (kcal/mol)"},
    {0x3280, "\nEIGENVALUES(eV)"},
    {0x3290, "Alpha Orbitals:"},
    {0x32a0, "Eigenvalue: %11.6f  %11.6f  %11.6f  %11.6f  %11.6f\n"},
    {0x32b0, "Beta Orbitals:"},
    {0x32c0, "\nATOMIC ORBITAL ELECTRON POPULATIONS"},
    {0x32d0, "\nNET CHARGES AND COORDINATES"},
    {0x32e0, "Atom  Z     Charge            Coordinates(Angstrom)              Mass"},
    {0x32f0, "                            x           y           z"},
    {0x3300, "%3d %3d   %10.6f   %11.5f %11.5f %11.5f   %11.5f"},
    {0x3310, "HE Energy Correction                = %15.7f (kcal/mol)"},
    {0x3320, "\nCONFIGURATION INTERACTION"},
    {0x3330, "Number of Configurations Used       = %15d"},
    {0x3340, "CI Energy                           = %15.7f (kcal/mol)"},
    {0x3350, "\nDipole (Debyes)  x         y         z          Total"},
    {0x3360, "Point-Chg.   %9.3f %9.3f %9.3f %9.3f"},
    {0x3370, "sp Hybrid    %9.3f %9.3f %9.3f %9.3f"},
    {0x3380, "pd Hybrid    %9.3f %9.3f %9.3f %9.3f"},
    {0x3390, "%11.6f"},
    {0x33a0, "%11.6f  %11.6f"},
    {0x33b0, "%11.6f  %11.6f  %11.6f"},
    {0x33c0, "%11.6f  %11.6f  %11.6f  %11.6f"},
    {0x33d0, "%11.6f  %11.6f  %11.6f  %11.6f  %11.6f"},
    {0x33e0, "%11.6f  %11.6f  %11.6f  %11.6f  %11.6f  %11.6f"},
    {0x33f0, "\n                    Alpha Eigenvalues%.6s and Eigenvectors"},
    {0x3400, "\n                     Beta Eigenvalues%.6s and Eigenvectors"},
    {0x3410, "\n                       Eigenvalues%.6s and Eigenvectors"},
    {0x3420, "\nMol. Orbital     %3d        %3d        %3d        %3d        %3d        %3d"},
    {0x3430, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f%11.5f%11.5f\n"},
    {0x3440, "%.3s %.2s %3d  %11.5f%11.5f%11.5f%11.5f%11.5f%11.5f"},
    {0x3450, "\nMol. Orbital     %3d"},
    {0x3460, "Eigenvalue  %11.5f\n"},
    {0x3470, "%.3s %.2s %3d  %11.5f"},
    {0x3480, "\nMol. Orbital     %3d        %3d"},
    {0x3490, "Eigenvalue  %11.5f%11.5f\n"},
    {0x34a0, "%.3s %.2s %3d  %11.5f%11.5f"},
    {0x34b0, "\nMol. Orbital     %3d        %3d        %3d"},
    {0x34c0, "Eigenvalue  %11.5f%11.5f%11.5f\n"},
    {0x34d0, "%.3s %.2s %3d  %11.5f%11.5f%11.5f"},
    {0x34e0, "\nMol. Orbital     %3d        %3d        %3d        %3d"},
    {0x34f0, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f\n"},
    {0x3500, "%.3s %.2s %3d  %11.5f%11.5f%11.5f%11.5f"},
    {0x3510, "\nMol. Orbital     %3d        %3d        %3d        %3d        %3d"},
    {0x3520, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f%11.5f\n"},
    {0x3530, "%.3s %.2s %3d  %11.5f%11.5f%11.5f%11.5f%11.5f"},
    {0x3540, "\n                         Core Hamiltonian Matrix%.6s"},
    {0x3550, "\n                           Alpha Fock Matrix%.6s"},
    {0x3560, "\n                           Beta Fock Matrix%.6s"},
    {0x3570, "\n                            Alpha Density Matrix"},
    {0x3580, "\n                            Beta Density Matrix"},
    {0x3590, "\n                               Fock Matrix%.6s"},
    {0x35a0, "\n                                Density Matrix"},
    {0x35b0, "\n                                 Overlap Matrix"},
    {0x35c0, "\n                    Product of Density Matrix with Overlap Matrix"},
    {0x35d0, "\n             %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d\n"},
    {0x35e0, "\n             %.3s %.2s %3d\n"},
    {0x35f0, "\n             %.3s %.2s %3d %.3s %.2s %3d\n"},
    {0x3600, "\n             %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d\n"},
    {0x3610, "\n             %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d\n"},
    {0x3620, "\n             %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d\n"},
    {0x3660, "\nNext Lowest-State Total Energy      = %15.7f (kcal/mol)"},
    {0x3670, "Lowest-State Total Energy           = %15.7f (kcal/mol)"},
    {0x3680, "Excitation Energy                   = %15.7f (kcal/mol)"},
    {0x3690, "Core-Core Interaction Energy        = %15.7f (kcal/mol)"},
    {0x36a0, "Isolated Atomic Energy              = %15.7f (kcal/mol)"},
    {0x36b0, "Lowest-State Binding Energy         = %15.7f (kcal/mol)"},
    {0x36c0, "Lowest-State Heat of Formation      = %15.7f (kcal/mol)"},
    {0x36d0, "Gradient of Reference Configuration = %15.7f (kcal/mol/Ang)\n"},
    {0x36e0, "\nEIGENVALUES OF THE REFERENCE CONFIGURATION(eV)"},
    {0x36f0, "CI Energy                           = %15.7f (kcal/mol) (with HE Correction)"},
    {0x3730, "\nRestraint Energies:\nTether Point Stretch Energy         = %15.7f (kcal/mol)"},
    {0x3731, "Bond Stretch Energy                 = %15.7f (kcal/mol)"},
    {0x3732, "Bend Energy                         = %15.7f (kcal/mol)"},
    {0x3733, "Torsion Energy                      = %15.7f (kcal/mol)"},
    {0x3740, "\n           Natural Orbital Eigenvalues(Occupancies) and Eigenvectors"},
    {0x3750, "Sum          %9.3f %9.3f %9.3f %9.3f"},
    {0x3760, "d Orbitals on Second Long Row Elements If Any Included"},
};

// Warnings.
constexpr MessageRow kWarningRows[] = {
    {0x5000, "Atom %ld with atomic number %ld: the negative of average ionization potential and electron affinity of %s orbital is bigger than or equal to zero, please check your parameter file cindo.abp."},
    {0x5001, "Atom %ld with atomic number %ld: the value of bonding parameter is less than or equal to zero, please check your paramater file cindo.abp."},
    {0x5002, "Atom %ld with atomic number %ld: the value of the Slater-Condon constant %s is less than or equal to zero, please check your parameter file cindo.abp."},
    {0x5003, "Atom %ld with atomic number %ld: the value of ionization potential of %s orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5004, "Atom %ld with atomic number %ld: the value of bonding parameter of %s orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5005, "Atom %ld with atomic number %ld: the value of the Slater-Condon constant %s is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5006, "Atom %ld with atomic number %ld: the coefficients mixing the configurations of ground state of the transition metal are not normalized."},
    {0x5007, "Atom %ld with atomic number %ld: the value of %s orbital of the second set of ionization potential is less than or equal to zero, please check your parameter file %s_3.abp."},
    {0x5008, "Atom %ld with atomic number %ld: the value of %s orbital of the third set of ionization potential is less than or equal to zero, please check your parameter file %s_3.abp."},
    {0x5009, "Atom %ld with atomic number %ld: the parameter of two-electron coulomb integral (Gamma %s) is less than or equal to zero, please check your parameter file %s_4.abp."},
    {0x500a, "Atom %ld with atomic number %ld: the value of one-center core-electron attraction integral %s is bigger than zero, please check your parameter file %s_1.abp."},
    {0x500b, "Atom %ld with atomic number %ld: the value of one-center two-electron repulsion integral %s is less than zero, please check your parameter file %s_2.abp."},
    {0x500c, "Atom %ld with atomic number %ld: the value of the averaged one-center two-electron integral is equal to zero, please check your parameter file mindo3_2.abp."},
    {0x500d, "Atom %ld with atomic number %ld: the negative of ionization potential of %s orbital is bigger than or equal to zero, please check your parameter file mindo3_2.abp."},
    {0x500e, "The bond parameter between atom %ld (element %ld) and atom %ld (element %ld), %s is less than or equal to zero, please check your parameter file mindo3_3.abp."},
    {0x500f, "Atom %ld with atomic number %ld: the parameter(alpha) of the core-core repulsion is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5010, "Atom %ld with atomic number %ld: the value of the monopole-monopole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5011, "Atom %ld with atomic number %ld: the value of the bond parameter(beta) of %s orbital is bigger than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5012, "Atom %ld with atomic number %ld: the value of dipole-dipole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5013, "Atom %ld with atomic number %ld: the value of quadrupole-quadrupole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5014, "Atom %ld with atomic number %ld: the distance of a dipole charge from its nucleus is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5015, "Atom %ld with atomic number %ld: the distance of a linear quadrupole charge from its nucleus is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5016, "The double-zeta coefficients of the d-orbital of element %.2s are not normalized and will be normalized in this calculation."},
    {0x5030, "Capping atom %ld with atomic number %ld: the negative of average ionization potential and electron affinity of %s-orbital is bigger than or equal to zero, please check your parameter file cindo.abp."},
    {0x5031, "Capping atom %ld with atomic number %ld: the bonding parameter is less than or equal to zero, please check your paramater file cindo.abp."},
    {0x5032, "Capping atom %ld with atomic number %ld: the value of the Slater-Condon constant %s is less than or equal to zero, please check your parameter file cindo.abp."},
    {0x5033, "Capping atom %ld with atomic number %ld: the value of ionization potential of %s-orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5034, "Capping atom %ld with atomic number %ld: the value of bonding parameter of %s-orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5035, "Capping atom %ld with atomic number %ld: the value of the Slater-Condon constant %s is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5036, "Capping atom %ld with atomic number %ld: the parameter of two-electron coulomb integral (Gamma %s) is less than or equal to zero, please check your parameter file zindos_4abp."},
    {0x5037, "Capping atom %ld with atomic number %ld: the value of one-center core-electron attraction integral %s is bigger than zero, please check your parameter file %s_1.abp."},
    {0x5038, "Capping atom %ld with atomic number %ld: the value of one-center two-electron repulsion integral %s is less than zero, please check your parameter file %s_2.abp."},
    {0x5039, "Capping atom %ld with atomic number %ld: the value of the averaged one-center two-electron integral is equal to zero, please check your parameter file mindo3_2.abp."},
    {0x503a, "Capping atom %ld with atomic number %ld: the negative of ionization potential of %s orbital is bigger than or equal to zero, please check your parameter file mindo3_2.abp."},
    {0x503b, "The bond parameter between atom %ld (element %ld) and capping atom %ld (element %ld), %s is less than or equal to zero, please check your parameter file mindo3_3.abp."},
    {0x503c, "The bond parameter between capping atom %ld (element %ld) and atom %ld (element %ld), %s is less than or equal to zero, please check your parameter file mindo3_3.abp."},
    {0x503d, "The bond parameter between capping atom %ld (element %ld) and capping atom %ld (element %ld), %s is less than or equal to zero, please check your parameter file mindo3_3.abp."},
    {0x503e, "Capping atom %ld with atomic number %ld: the parameter(alpha) of the core-core repulsion is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x503f, "Capping atom %ld with atomic number %ld: the value of the monopole-monopole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5040, "Capping atom %ld with atomic number %ld: the value of the bond parameter(beta) of %s orbital is bigger than or equal to zero, please check your parameter file %s_1.abp."},
    {0x5041, "Capping atom %ld with atomic number %ld: the value of dipole-dipole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5042, "Capping atom %ld with atomic number %ld: the value of quadrupole-quadrupole interaction parameter is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5043, "Capping atom %ld with atomic number %ld: the distance of a dipole charge from its nucleus is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5044, "Capping atom %ld with atomic number %ld: the distance of a linear quadrupole charge from its nucleus is less than or equal to zero, please check your parameter file %s_2.abp."},
    {0x5050, "The optimized geometry may not correspond to the geometry with the minimum energy because of the half electron approximation."},
    {0x5051, "Energy rising. Continuing may cause energy to rise further."},
    {0x5052, "Steepest descent optimization: step size too small, so optimization stopping."},
    {0x5060, "Step %ld: Large Gradient: %f\nSimulation may be unstable.\nTry smaller time step, lower temperature or better starting geometry."},
    {0x5061, "Heating time too short or temperature step too small."},
    {0x5062, "Cooling time too short or temperature step too small."},
    {0x5063, "Fluctuat Over %ld Steps:\nEtot=%.4f Epot=%.4f Ekin=%.4f Temp=%.4f \nstr=%.4f ben=%.4f tor=%.4f vdw=%.4f H-B=%.4f ele=%.4f"},
    {0x5080, "Alpha: orbital index is out of range."},
    {0x5081, "Beta: orbital index is out of range."},
    {0x5090, "A large CI matrix must be calculated.  Please wait..."},
    {0x5091, "The sum of occupied and unoccupied orbitals you have chosen is greater than the total number of orbitals.  Quenvale will reset these two values to the maximum numbers of occupied and unoccupied orbitals."},
};

// Errors.
constexpr MessageRow kErrorRows[] = {
    {0x6000, "The molecule selected for calculation is too large and has consumed all available memory."},
    {0x6001, "This application has exhausted all available memory."},
    {0x6002, "Atomic number %ld is too high when running the semi-empirical methods.  The allowed maximum atomic number is %ld."},
    {0x6003, "Sorry, the method that you have chosen is not available for systems with transition metals (atom %ld).  Please switch to ZINDO/1 or ZINDO/S."},
    {0x6010, "Atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero, please check your parameter file cindo.abp."},
    {0x6011, "Atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x6012, "Atom %ld with atomic number %ld: the Slater exponent of d orbital for calculating overlap integrals is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x6013, "Atom %ld with atomic number %ld: the Slater exponent of d orbital for calculating overlap integrals is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x6014, "Atom %ld with atomic number %ld: the Slater exponent of d orbital for calculating coulomb integrals is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x6015, "Atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero, please check your parameter file %s_1.abp."},
    {0x6016, "Atom %ld with atomic number %ld: all valence bond mixing coefficients are zero, please check your parameter file %s_3.abp."},
    {0x6020, "Capping atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero.  Please check your parameter file cindo.abp, or deselect all atoms to do a calculation on the whole system."},
    {0x6021, "Capping atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero.  Please check your parameter file %s_1.abp, or deselect all atoms to do a calculation on the whole system."},
    {0x6022, "Capping atom %ld with atomic number %ld: the Slater exponent of %s orbital is less than or equal to zero.  Please check your parameter file %s_1.abp, or deselect all atoms to do a calculation on the whole system."},
    {0x6030, "Number of electrons in the system is negative, please reduce total charge."},
    {0x6031, "Number of electrons in the system is less than the spin-multiplicity requested, please reduce the total charge or spin multiplicity."},
    {0x6032, "Number of electrons in the system is too big, please raise the total charge."},
    {0x6033, "Sorry, vibrational analysis is not available for a system with only one atom."},
    {0x6034, "Sorry, the next lowest state can not be used with UHF in the current Quenvale."},
    {0x6035, "Sorry, configuration-interaction only applies to RHF in the current Quenvale."},
    {0x6036, "Illegally defined multiplicity."},
    {0x6037, "Singlet state specified with odd number of electrons, please correct the fault."},
    {0x6038, "Doublet state specified with even number of electrons, please correct the fault."},
    {0x6039, "Triplet state specified with odd number of electrons, please correct the fault."},
    {0x603a, "Quartet state specified with even number of electrons, please correct the fault."},
    {0x603b, "Quintet state specified with odd number of electrons, please correct the fault."},
    {0x603c, "Sextet state specified with even number of electrons, please correct the fault."},
    {0x603d, "The specified multiplicity is not available in this version of Quenvale."},
    {0x603e, "Impossible value for %s electrons."},
    {0x603f, "Number of %s electrons is bigger than the total number of orbitals, please reduce spin multiplicity."},
    {0x6040, "Impossible number of open shell electrons."},
    {0x6041, "Impossible spin multiplicity, please reduce spin multiplicity."},
    {0x6042, "Number of doubly and partly filled levels is bigger than the total number of orbitals, please reduce spin multiplicity."},
    {0x6043, "Sorry, geometry optimization with configuration interaction is not available in the current version of Quenvale."},
    {0x6044, "Sorry, molecular dynamics with configuration interaction is not available in the current version of Quenvale."},
    {0x6045, "Sorry, vibrational analysis with configuration interaction is not available in the current version of Quenvale."},
    {0x6046, "Septet state specified with odd number of electrons, please correct the fault."},
    {0x6047, "Sorry, Transition State Search is not available for a system with only one atom."},
    {0x6050, "The number of occupied orbitals can not be less than or equal to zero in CI calculations."},
    {0x6051, "The requested number of occupied orbitals in CI calculation is bigger than the real occupied orbitals in the system."},
    {0x6052, "The number of unoccupied orbitals can not be less than zero."},
    {0x6053, "The requested number of unoccupied orbitals is bigger than the real number of unoccupied orbitals in the system."},
    {0x6054, "The energy criterion for choosing the molecular orbitals in CI may not be used in Microstates CI calculation."},
    {0x6055, "The maximum excitation energy for choosing the molecular orbitals in CI may not be less than zero."},
    {0x6056, "The maximum molecular orbitals in Microstate CI may not be bigger than %4d."},
    {0x6057, "Error 1 in generating the microstate."},
    {0x6058, "Error 2 in generating the microstate."},
    {0x605d, "The current system has no real atoms."},
    {0x605e, "The current selection has no real atoms."},
    {0x605f, "Impossible to calculate the excited state."},
    {0x6060, "Impossible number of configurations in CI."},
    {0x6061, "The state you have requested cannot be obtained from the current settings of the CI options."},
    {0x6070, "Wrong index returned by uniform random number generator."},
    {0x6080, "The force matrix isn't available, please choose Compute/Vibrations to calculate the force matrix."},
    {0x6090, "Unable to graph since calculation has not yet been performed, please repeat the semi-empirical calculation."},
    {0x6091, "Sorry, the electrostatic potential is not available in the Extended-Huckel method."},
    {0x6092, "Plotting type is not in range."},
    {0x6093, "Unable to give you any eigenvectors since calculation has not yet been performed, please compute the eigenvectors first."},
    {0x60a0, "The mass for atom %d is too small (%f)."},
    {0x6100, "Unable to allocate memory for restraints."},
    {0x6101, "Two or more atoms are in the same position."},
    {0x6200, "Buffer overflow"},
    {0x6201, "Fatal error encountered, calculation terminating."},
    {0x6210, "Assertion failed."},
};

// Reports of CI, UV spectrum, vibrations, IR spectrum and dynamics.
constexpr MessageRow kReportRows[] = {
    {0x8000, "Number of Occupied Orbitals Used in CI = %ld\nNumber of Unoccupied Orbitals Used in CI = %ld"},
    {0x8010, "Maximum Excitation Energy(Orbital Eenergy) for Choosing Molecular Orbitals in CI = %lf (eV)"},
    {0x8040, "\n                   *********************************\n                   ********** UV Spectrum **********\n                   *********************************"},
    {0x8050, "\n ---- Absolute Energy in eV.\n ---- Dipole Moments in Debye.\n"},
    {0x8100, "\n %3d (Reference)  Absolute Energy   %13.5f\n\n          %3d     Spin S                  %4.2f\n                  State Dipole           %7.4f\n"},
    {0x8110, "                  State Dipole Components       %8.4f  %8.4f  %8.4f"},
    {0x8120, "\n %3d (Transition) Excitation Energy   %11.1f %s\n                                      %11.1f %s"},
    {0x8130, "                  Transition Dipole Components  %8.4f  %8.4f  %8.4f"},
    {0x8140, "\n        Spin Up :  Occ. MO  -->  Unocc. MO  Coefficients\n       -------------------------------------------------"},
    {0x8150, "\n       Spin Down:  Occ. MO  -->  Unocc. MO  Coefficients\n       -------------------------------------------------"},
    {0x8160, "                     %3d  -->   %3d        %12.6f"},
    {0x8180, "\n      %3d -> %3d  Spin S                 %4.2f\n                  State Dipole           %7.4f\n                  Oscillator Strength    %7.4f\n"},
    {0x8190, "\n  ++++++++++ Spin Mixed and Higher Spin States ++++++++++\n"},
    {0x81a0, "\n %3d   (State)    Absolute Energy     %13.7f\n          %3d     Spin S(S+1)             %4.2f(Spin  Mixed)\n                  State Dipole           %7.4f\n"},
    {0x81b0, "\n %3d   (State)    Absolute Energy     %13.7f\n          %3d     Spin S(S+1)             %4.2f(Higher Spin)\n                  State Dipole           %7.4f\n"},
    {0x81d0, "\n*****************************************************************************\n"},
    {0x8200, "\n                        *****************************\n                        *** Microstate CI Results ***\n                        *****************************\n"},
    {0x8210, "\n          (The Lowest %2d CI State Energies and Spins)"},
    {0x8220, "\nState     Absolute           Relative             Spin\n      Energy(kcal/mol)   Energy(kcal/mol)     S(S+1)   S\n"},
    {0x8300, "%3d   %15.7f    %15.7f       %4.2f   %4.2f"},
    {0x8400, "      MO:     %3d\n"},
    {0x8410, "      MO:     %3d%3d\n"},
    {0x8420, "      MO:     %3d%3d%3d\n"},
    {0x8430, "      MO:     %3d%3d%3d%3d\n"},
    {0x8440, "      MO:     %3d%3d%3d%3d%3d\n"},
    {0x8450, "      MO:     %3d%3d%3d%3d%3d%3d\n"},
    {0x8460, "      MO:     %3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8470, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8480, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8490, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84a0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84b0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84c0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84d0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84e0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x84f0, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8500, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8510, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8520, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8530, "      MO:     %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8540, "%3d Spin Up:  %3d"},
    {0x8550, "%3d Spin Up:  %3d%3d"},
    {0x8560, "%3d Spin Up:  %3d%3d%3d"},
    {0x8570, "%3d Spin Up:  %3d%3d%3d%3d"},
    {0x8580, "%3d Spin Up:  %3d%3d%3d%3d%3d"},
    {0x8590, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d"},
    {0x85a0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d"},
    {0x85b0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x85c0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x85d0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x85e0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x85f0, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8600, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8610, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8620, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8630, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8640, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8650, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8660, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8670, "%3d Spin Up:  %3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d"},
    {0x8680, "    Spin Down:%3d\n"},
    {0x8690, "    Spin Down:%3d%3d\n"},
    {0x86a0, "    Spin Down:%3d%3d%3d\n"},
    {0x86b0, "    Spin Down:%3d%3d%3d%3d\n"},
    {0x86c0, "    Spin Down:%3d%3d%3d%3d%3d\n"},
    {0x86d0, "    Spin Down:%3d%3d%3d%3d%3d%3d\n"},
    {0x86e0, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x86f0, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8700, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8710, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8720, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8730, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8740, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8750, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8760, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8770, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8780, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x8790, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x87a0, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x87b0, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
    {0x87c0, "\n   CI State      %3d        %3d        %3d        %3d        %3d        %3d"},
    {0x87d0, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f%11.5f%11.5f\n"},
    {0x87e0, "   %3d      %11.5f%11.5f%11.5f%11.5f%11.5f%11.5f"},
    {0x87f0, "\n   CI State      %3d"},
    {0x8800, "Eigenvalue  %11.5f\n"},
    {0x8810, "   %3d      %11.5f"},
    {0x8820, "\n   CI State      %3d        %3d"},
    {0x8830, "Eigenvalue  %11.5f%11.5f\n"},
    {0x8840, "   %3d      %11.5f%11.5f"},
    {0x8850, "\n   CI State      %3d        %3d        %3d"},
    {0x8860, "Eigenvalue  %11.5f%11.5f%11.5f\n"},
    {0x8870, "   %3d      %11.5f%11.5f%11.5f"},
    {0x8880, "\n   CI State      %3d        %3d        %3d        %3d"},
    {0x8890, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f\n"},
    {0x88a0, "   %3d      %11.5f%11.5f%11.5f%11.5f"},
    {0x88b0, "\n   CI State      %3d        %3d        %3d        %3d        %3d"},
    {0x88c0, "Eigenvalue  %11.5f%11.5f%11.5f%11.5f%11.5f\n"},
    {0x88d0, "   %3d      %11.5f%11.5f%11.5f%11.5f%11.5f"},
    {0x8900, "\n          ===== Slater Determinants =====\n"},
    {0x8910, "\n           ===== CI Eigenvalues(in %.6s) and Eigenvectors =====\n"},
    {0x8a00, "\n                   **********************************\n                   ****** Vibrational Analysis ******\n                   **********************************"},
    {0x8a01, "\n        ====  Force Constant Matrix in Milli-Dynes / Angstrom ====\n                   (I -- Atom Index    Z Atomic Number)"},
    {0x8a02, "\n                 ====  Principal Moments of Inertia ====\n          (Ix, Iy, Iz in Gram-Cm2 X 1.0e-40 and A, B, C in 1/Cm)"},
    {0x8a03, "\n         ==== Zero Point Energy of Vibration in kcal / mol ====\n\n                               %12.5f"},
    {0x8a04, "\n                   =================================\n                   ========== IR Spectrum ==========\n                   =================================\n"},
    {0x8a05, "\n ---- Normal Mode Frequencies of Vibration in 1/cm.\n ---- Integrated Infrared Band Intensities in km/mol.\n ---- Derivatives of Dipole Moments with Respect\n      to Normal Coordinates in Debye/Angstrom/AMU.\n"},
    {0x8a06, "\n       Frequencies of the Normal Modes and Transformation Matrix.\n        (The transformation matrix transforms the mass-weighted\n            cartesian coordinates to the normal coordinates.)"},
    {0x8a10, "\n   I  Z      I  Z       I  Z       I  Z       I  Z       I  Z       I  Z"},
    {0x8a11, "           %3d %2d     %3d %2d     %3d %2d     %3d %2d     %3d %2d     %3d %2d\n"},
    {0x8a12, " %3d %2d  %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f"},
    {0x8a13, "\n   I  Z      I  Z"},
    {0x8a14, "           %3d %2d\n"},
    {0x8a15, " %3d %2d  %10.5f"},
    {0x8a16, "\n   I  Z      I  Z       I  Z"},
    {0x8a17, "           %3d %2d     %3d %2d\n"},
    {0x8a18, " %3d %2d  %10.5f %10.5f"},
    {0x8a19, "\n   I  Z      I  Z       I  Z       I  Z"},
    {0x8a1a, "           %3d %2d     %3d %2d     %3d %2d\n"},
    {0x8a1b, " %3d %2d  %10.5f %10.5f %10.5f"},
    {0x8a1c, "\n   I  Z      I  Z       I  Z       I  Z       I  Z"},
    {0x8a1d, "           %3d %2d     %3d %2d     %3d %2d     %3d %2d\n"},
    {0x8a1e, " %3d %2d  %10.5f %10.5f %10.5f %10.5f"},
    {0x8a1f, "\n   I  Z      I  Z       I  Z       I  Z       I  Z       I  Z"},
    {0x8a20, "           %3d %2d     %3d %2d     %3d %2d     %3d %2d     %3d %2d\n"},
    {0x8a21, " %3d %2d  %10.5f %10.5f %10.5f %10.5f %10.5f"},
    {0x8a22, "\n         Ix = %12.5f   Iy = %12.5f   Iz = %12.5f"},
    {0x8a23, "          A = %12.5f    B = %12.5f    C = %12.5f"},
    {0x8a24, "\n Normal Mode   Frequency   %13.2f\n     %3d       Intensity   %13.5f"},
    {0x8a25, "               Derivatives of Dipole Moment     %8.4f  %8.4f  %8.4f\n"},
    {0x8a26, "\n Translation   Frequency   %13.2f\n     %3d       Intensity   %13.5f\n"},
    {0x8a27, "\n  Rotation     Frequency   %13.2f\n     %3d       Intensity   %13.5f\n"},
    {0x8a2a, "\n  Mode      %3d        %3d        %3d        %3d        %3d        %3d"},
    {0x8a2b, "    mu   %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f\n"},
    {0x8a2c, " l(%3d%s) %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f"},
    {0x8a2d, "\n  Mode      %3d"},
    {0x8a2e, "    mu   %10.5f\n"},
    {0x8a2f, " l(%3d%s) %10.5f"},
    {0x8a30, "\n  Mode      %3d        %3d"},
    {0x8a31, "    mu   %10.5f %10.5f\n"},
    {0x8a32, " l(%3d%s) %10.5f %10.5f"},
    {0x8a33, "\n  Mode      %3d        %3d        %3d"},
    {0x8a34, "    mu   %10.5f %10.5f %10.5f\n"},
    {0x8a35, " l(%3d%s) %10.5f %10.5f %10.5f"},
    {0x8a36, "\n  Mode      %3d        %3d        %3d        %3d"},
    {0x8a37, "    mu   %10.5f %10.5f %10.5f %10.5f\n"},
    {0x8a38, " l(%3d%s) %10.5f %10.5f %10.5f %10.5f"},
    {0x8a39, "\n  Mode      %3d        %3d        %3d        %3d        %3d"},
    {0x8a3a, "    mu   %10.5f %10.5f %10.5f %10.5f %10.5f\n"},
    {0x8a3b, " l(%3d%s) %10.5f %10.5f %10.5f %10.5f %10.5f"},
    {0x8a3f, "Overlap weighting factors: P(Sigma-Sigma) = %.4f and P(Pi-Pi) = %.4f"},
    {0x8a40, "Friction coefficient = %15.7f"},
    {0x8a41, "Heat steps = %d  Run steps = %d\nCool steps = %d  Maximum delta = %.4f ps"},
};

// Maths-library texts (never shown) and the atomic-gradient report.
constexpr MessageRow kMathRows[] = {
    {0xff00, "input argument domain error"},
    {0xff01, "input argument singularity"},
    {0xff02, "output overflow range error"},
    {0xff03, "output underflow range error"},
    {0xff04, "total loss of output significance"},
    {0xff05, "partial loss of output significance"},
    {0xff10, "Math Library Error: %s for %s with argument %g."},
    {0xff11, "Floating Point error encountered.  May have been caused by an ill-conditioned molecular system."},
    {0xff12, "Software version mismatch."},
    {0xff14, "\nATOMIC GRADIENTS"},
    {0xff15, "%3d %3d   %11.5f  %11.5f %11.5f"},
    {0xff16, "Atom  Z             Gradients(kcal/mol/Angstrom)"},
    {0xff17, "               x            y           z"},
};

// Our own wording for the ids that the computation passes but the tables have no row for.
constexpr MessageRow kSupplementRows[] = {
    {0x2016, "E=%.4f Conv=%s(%d cycles %d points) [Iter=%d Diff=%.5f]"},
    {0x2107, "Computing the CI matrix: done %ld%%."},
    {0x2108, "Diagonalizing the CI matrix: spin %.1f, %ld configurations."},
    {0x5092, "The CI's active orbitals end inside a degenerate set of orbitals: the state's energy depends on which orbitals of the set are taken, and its gradient holds that choice fixed. Choose a window that holds the whole set."},
    {0x5100, "The SCF did not converge within %d iterations; the last energy change was %.5f kcal/mol."},
    {0x5101, "The SCF with atom %ld moved by %+.5f %s along %s did not converge within %d iterations; the force constants of that coordinate are not reliable."},
    {0x5102, "%ld of the %ld displaced SCF calculations did not converge: the force matrix, the frequencies and the IR intensities of this vibrational spectrum are not reliable."},
    {0x5103, "The SCF at the reference geometry after the displacements did not converge within %d iterations; the energies sent with this vibrational spectrum are not reliable."},
    {0x5105, "The SCF converged, but the analytic gradient of the %s could not be formed: %s. The energy stands, the gradient is not reliable."},
    {0x5104, "The SCF converged, but an SCF at a geometry displaced for the derivative of the %s correction did not converge within %d iterations: the energy stands, the gradient is not reliable."},
    {0x6062, "The CI root requested for the optimization is bigger than the number of computed CI states."},
    {0x6110, "The method code %ld is not available in this program."},
    {0x6111, "The parameters sent are for method %ld, but the PELMO level %ld asks for method %ld."},
    {0x6112, "The Hartree-Fock setting %ld is not available: use 0 (RHF) or 1 (UHF)."},
    {0x6113, "The batch directory is not terminated within 256 bytes or is too long for the batch file names."},
    {0x6114, "Atom %ld has %ld bonded neighbours; at most 12 are allowed."},
    {0x6115, "Atom %ld is bonded to atom %ld, which is not in the molecule of %ld atoms."},
    {0x6116, "Atom %ld has the atomic number %ld, which no element has."},
    {0x6117, "Received an atom count of %ld; this program takes 1 to %ld atoms."},
    {0x6118, "The number of %s restraints (%ld) is not valid."},
    {0x6119, "Restraint %ld of the %s restraints refers to atom %ld, which is not in the molecule of %ld atoms."},
    {0x611a, "The task lists atom %ld, which is not in the molecule of %ld atoms."},
    {0x611b, "The task's atom range %ld to %ld is not 1 to %ld: this program computes every atom of the quantum region."},
    {0x611c, "The task's first orbital is %ld; a single node computes every orbital and needs 1."},
    {0x611d, "The method of the task (%ld) differs from the method of the parameters (%ld)."},
    {0x611e, "The number of MINDO/3 pair parameters (%ld) is not valid."},
    {0x611f, "The velocities were asked for task positions %ld to %ld, outside the %ld positions of the task."},
    {0x6125, "The %s is not available in this build of the program; the calculation stops here."},
    {0x6126, "The export file \"%s\" could not be written (%s)."},
    {0x612c, "The batch text file %s could not be written (%s); the job stops here."},
    {0x6130, "The %s block from the front end holds %ld bytes, but %ld are needed."},
    {0x6140, "The task lists atom %ld more than once; each atom of the quantum region is listed once."},
    {0x6141, "The task lists atom %ld, which is not an atom of the quantum region."},
    {0x6142, "The %s setting %s is not a finite number; nothing is computed."},
    {0x6143, "The %s setting %s (%g) must not be negative; nothing is computed."},
    {0x6144, "The %s setting %s (%ld) must lie between %ld and %ld; nothing is computed."},
    {0x6145, "The %s parameters of element slot %ld hold a value (number %ld of the row) that is not a finite number."},
    {0x6146, "The MINDO/3 pair parameters of record %ld are not finite numbers."},
    {0x6147, "Atom %ld has a coordinate beyond %g Angstrom, or a coordinate, charge or mass that is not a finite number."},
    {0x6148, "Restraint %ld of the %s restraints holds a force constant or target that is not a finite number."},
    {0x6149, "The %s geometry places atom %ld beyond %g Angstrom or at a coordinate that is not a finite number."},
    {0x614a, "The start velocity of atom %ld is not a finite number."},
    {0x614b, "The compute mode %ld is not available: use 0 (interactive) or 1 (batch)."},
    {0x614c, "The batch text file %s cannot be created; nothing is computed."},
    {0x614e, "The compute setting %s (%g) with steps of %g makes more than %ld steps; nothing is computed."},
    {0x614f, "The %s setting %s (%g) must be at most %g in magnitude; nothing is computed."},
    {0x6150, "The magnetic field strength %g is not usable: it must be a finite number of at most %g in magnitude."},
    {0x6151, "The diagonalisation of the complex Fock matrix did not converge; the calculation stops here."},
    {0x6152, "The SCF energy in the magnetic field is not a finite number; nothing is sent."},
    {0x6153, "The %s needs real orbitals, and the magnetic field made them complex; the calculation stops here."},
    {0x6154, "Atom %ld (atomic number %ld) outside the quantum region carries the charge %.4f, but the %s parameters have no values for its element, so the charge cannot act. Give it a zero charge or choose another method."},
    {0x6155, "The gradient has a net force of %.4f kcal/(mol Angstrom) (at most %g is allowed), which an energy that depends only on the atoms' positions relative to each other cannot have: the gradient is in error, and the results are not sent."},
    {0x6160, "The tangent to the reaction path could not be formed in %d of the %d cycles; the search went on there along the Hessian mode chosen from the last tangent formed (mode 1 before any), and its results stand."},
    {0xff13, "Applied Electric Field = %.6f (a.u.)  Axis = %s"},
};

// The NDO edition's banner of the RM1-type method (method code 6).
constexpr MessageRow kNdoBannerSupplement[] = {
    {0x2009, "Starting RM1 calculation for %s versions %s with %ld orbitals"},
};

// Joins row arrays of different lengths into one array, in the order of the arguments. The lengths
// are deduced from the array references, so a row added to a part lengthens the joined table with
// no number to change here. At least one part is needed, because the sum over an empty pack does
// not compile. The results below are constexpr, so the compiler builds the tables and no start-up
// code has to run before the first lookup.
template <size_t... N>
constexpr auto Join(const MessageRow (&...parts)[N]) {
  // The size is the sum of the part lengths. The banner parts of the PELMO table give 2 + 3 + 5 =
  // 10 rows and those of the NDO table 2 + 3 + 4 = 9, so the two joined tables differ by one row,
  // all their other parts being the same.
  std::array<MessageRow, (N + ...)> out{};
  // The write position runs on through all the parts and is not set back between them. In the
  // PELMO table the lead banners take slots 0 and 1, the shared banners 2 to 4 and the tail
  // banners 5 to 9, so the first status row lands in slot 10. After the last part k equals the
  // size of the array, and no slot keeps its initial value.
  size_t k = 0;
  // The lambda is generic because each part is an array type with its own length, and it takes the
  // part by reference so that the array does not decay to a pointer, which a range-for could not
  // walk. It captures k by reference, which carries the position from one part to the next. The
  // comma fold below calls it strictly from left to right, so the order of the arguments is the
  // order of the rows.
  auto append = [&](const auto &part) {
    // The index is advanced after the write, so k is at any moment the number of rows already
    // copied. As the tables are constant expressions, a write beyond the end of the array would
    // stop the build and could not turn into a stray write at run time.
    for (const MessageRow &row : part) out[k++] = row;
  };
  (append(parts), ...);
  // The array is returned by value and becomes the constexpr object itself. The spans handed out
  // later point into that object, which lives as long as the program, and not into this local one.
  return out;
}

// Tells whether the ids rise strictly from row to row. Comparing neighbours is enough for the
// whole table: if each id is smaller than the next, no two rows anywhere can share one. It thus
// proves in one pass both the order and the uniqueness on which the lookups rely to give one
// definite answer for an id.
template <size_t N>
constexpr bool UniqueAscending(const std::array<MessageRow, N> &t) {
  // The loop starts at 1 because each step looks back at row i - 1; a table with a single row has
  // no pair to compare and passes. The test uses >=, so an equal pair fails as well as a falling
  // one: 0x2004 followed by 0x2005 passes, while 0x2005 followed by 0x2005 or by 0x2004 gives
  // false. Both ids are compared as unsigned 32-bit values, as the lookups compare them.
  for (size_t i = 1; i < N; ++i)
    if (static_cast<uint32_t>(t[i - 1].id) >= static_cast<uint32_t>(t[i].id)) return false;
  // Reached only when every neighbouring pair was in strictly rising order.
  return true;
}

// The parts must be listed in rising order of their id ranges, since Join does not sort: banners
// from 0x2000, status from 0x2010, log from 0x3000, warnings from 0x5000, errors from 0x6000,
// reports from 0x8000 and the maths rows from 0xff00. The banners need three parts because the ids
// on which the editions agree, 0x2002 to 0x2004, lie between ids on which they differ.
constexpr auto kPelmoTable = Join(kPelmoBannersLead, kSharedBanners, kPelmoBannersTail, kStatusRows,
                                  kLogRows, kWarningRows, kErrorRows, kReportRows, kMathRows);
// From the status rows onward this holds the same parts as the PELMO table, so a change to one of
// them reaches both editions. Only the banners around the shared ones differ, and there one id can
// carry two meanings: 0x2006 announces PM3 in the PELMO table and ZINDO/1 here. The banners end at
// 0x2008 in this table, where the PELMO table goes on to 0x2009.
constexpr auto kNdoTable = Join(kNdoBannersLead, kSharedBanners, kNdoBannersTail, kStatusRows, kLogRows,
                                kWarningRows, kErrorRows, kReportRows, kMathRows);

// Puts the one extra banner, 0x2009, before the common supplement. The NDO table has no row for
// that id, so the lookup gets past the main table and finds the RM1 text here. The row must not go
// into kSupplementRows itself, which also serves the PELMO edition, where 0x2009 is the MNDO/d
// banner of the main table. The rows of a supplement need no order, as FindRow reads them one by
// one.
constexpr auto kNdoSupplement = Join(kNdoBannerSupplement, kSupplementRows);

// Ties the table to the row count declared for it, so a row dropped or added by accident stops the
// build. Whoever adds a row to a shared part on purpose has to raise both this constant and the
// NDO one; a new row in a PELMO banner part changes this one alone. Rows added to the supplement
// touch neither count.
static_assert(kPelmoTable.size() == kPelmoTableRows);
// The NDO table has one row fewer than the PELMO table, from its 9 banners against 10, so the two
// constants have to stay one apart as long as the remaining parts are shared.
static_assert(kNdoTable.size() == kNdoTableRows);
// Checks the joined tables and not the single parts, so an id repeated across two parts is caught
// as well, and so is a part listed in the wrong place. The supplements are outside this check. A
// main-table row hides a supplement row with the same id, and within a supplement the first of two
// equal ids would win, so a new supplement id has to be compared with both by hand.
static_assert(UniqueAscending(kPelmoTable) && UniqueAscending(kNdoTable));

// Finds a row by its id with a plain scan from the front, and so works for a table in any order,
// such as the supplement, where 0x5105 stands before 0x5104. The result points into the table that
// the span views; nothing is copied, and the pointer is good for as long as that table exists. It
// is null when no row matches, which callers must test before they read the text.
const MessageRow *FindRow(std::span<const MessageRow> table, uint32_t id) {
  // The loop variable has to be a reference: the address of a row is returned, and a copy made by
  // the loop would be gone once the function returns. The first match ends the scan, so of two
  // rows with one id the earlier would be the one used.
  for (const MessageRow &row : table)
    if (static_cast<uint32_t>(row.id) == id) return &row;
  // An empty table ends here too, since the loop body then never runs. Null is the sign for the
  // callers to try the next table or to store an empty text.
  return nullptr;
}

// Copies text into buffer under the ampersand rule: an ampersand is dropped unless the
// character before it was itself a dropped ampersand, and the character after a dropped
// ampersand is copied whatever it is ("&&" gives "&", "&F" gives "F").
int CopyText(const char *text, char *buffer, unsigned size) {
  // The test uses the length of the source text with its ampersands still in it, before a single
  // character is written. That is stricter than the result needs: "&&" has length 2 and is refused
  // for a buffer of 2, although the copied "&" and its terminator would fit. In exchange the loop
  // below needs no bounds check, for it can write at most as many characters as the source has. A
  // size of 0 is refused for every text, the empty one included.
  if (std::strlen(text) >= size) {
    // The complaint goes to stderr and not through the message tables: a text for it would have to
    // be loaded by this same function, which has just run out of room.
    std::fputs("LoadString: overran .res data buffer\n", stderr);
    // Nothing has been written at this point, so the buffer still holds what the caller had in it.
    // This differs from an unknown id, where StoreEmpty leaves an empty text behind. Both cases
    // return 0.
    return 0;
  }
  // Counts the characters written, which is also the next free place in the buffer. It falls
  // behind the position in the source by one for each ampersand dropped, so n never exceeds the
  // length of the text.
  int n = 0;
  // Remembers whether the character just before was an ampersand that was left out. This one flag
  // is all the state the rule needs, because the effect of a dropped ampersand reaches only the
  // single character after it. It starts as false, so an ampersand at the very start of a text is
  // dropped like one further on.
  bool dropped = false;
  // The walk stops at the terminator of the source. An ampersand that comes last is dropped with
  // nothing after it to copy, so "A&" gives "A".
  for (const char *p = text; *p; ++p) {
    // Both conditions are needed. Without the test of the flag the second ampersand of a pair
    // would be dropped too, and a text could never show one. Traced for "A&&B": A is copied, the
    // first ampersand is dropped and sets the flag, the second is copied because the flag is set,
    // and B follows, which gives "A&B".
    if (*p == '&' && !dropped) {
      dropped = true;
      // Skips the reset below, which would clear the flag before the next character could see it.
      continue;
    }
    // The flag is cleared before the copy whatever the character is, so a copied ampersand does
    // not shield the one after it. In "&&&" the first is dropped, the second copied and the third
    // dropped again, which gives "&"; four in a row give "&&".
    dropped = false;
    // Characters are copied as they stand, and only ampersands get special treatment. Format
    // directives pass through untouched, so "%ld%%" arrives as "%ld%%" and is still a format
    // string that needs its arguments.
    buffer[n++] = *p;
  }
  // The length test at the top guarantees the place for the terminator: n is at most the length of
  // the source, and that is smaller than size, so index n lies inside the buffer even when no
  // ampersand was dropped.
  buffer[n] = 0;
  // The length of the copied text, without the terminator and without the dropped ampersands:
  // "&File" gives 4. It may therefore be smaller than the length of the text in the table.
  return n;
}

// Ids of the texts of the shared receivers, batch set-up and export (0x6110 to 0x614f).
constexpr uint32_t kSharedReceptionFirst = 0x6110, kSharedReceptionLast = 0x614f;

// The common ending for an id that has no row. It gives the caller an empty string where there is
// room for one, so a caller that prints the buffer without looking at the result prints nothing
// instead of old content.
int StoreEmpty(char *buffer, unsigned size) {
  // Both tests are needed: the loaders pass their arguments on before they have looked at the
  // buffer themselves, so a null pointer can arrive here, and a buffer of size 0 has no room even
  // for the terminator.
  if (buffer && size > 0) buffer[0] = 0;
  // Returning the 0 from here lets the loaders store the empty text and report its length in a
  // single statement.
  return 0;
}

}  // namespace

// Gives the PELMO table whatever edition is running, so its rows can be read without the choice
// that Table makes. The span is only a view of the constexpr array, which is never freed; it may
// be kept and copied freely.
std::span<const MessageRow> PelmoMessageTable() { return kPelmoTable; }
// The counterpart for the NDO table, likewise independent of the running edition. A position in
// one table is not valid in the other: with one banner fewer, every row from the status lines on
// stands one place earlier here, so the text for 0x2010 is at index 9 and not at 10.
std::span<const MessageRow> NdoMessageTable() { return kNdoTable; }
// Chooses the main table of the running edition. The edition is asked on each call and nothing is
// remembered, so an index is only meaningful for the table that was current when it was found. The
// questions are put in a fixed order, and the first one answered with yes decides; PELMO is what
// remains when all three say no.
std::span<const MessageRow> Table() {
  // The extended-Hueckel edition has a main table of its own and shares no row of the joined
  // tables above through this path.
  if (IsEhtEdition()) return EhtMessageTable();
  // The mechanics edition too brings its own table. The test stands before the NDO question, so
  // only the semi-empirical editions get as far as the last line.
  if (IsMechanicsEdition()) return MechanicsMessageTable();
  // The same id can give different texts from here on. For 0x2005 the NDO table answers with the
  // PM3 banner and the PELMO table with the PELMO/3(RM1) banner, so code that passes a banner id
  // has to number the methods in the way of the running edition.
  return IsNdoEdition() ? NdoMessageTable() : PelmoMessageTable();
}

// Chooses the second table, which LoadString consults when the main one has no row for an id. The
// questions and their order mirror those in Table and have to stay in step with them: an edition
// added to only one of the two would get its main texts from one edition and its supplement from
// another.
std::span<const MessageRow> SupplementTable() {
  // For this edition the rows of kSupplementRows are not part of the supplement; LoadString
  // reaches a limited range of them by a separate step.
  if (IsEhtEdition()) return EhtSupplementTable();
  // The same holds for the mechanics edition, whose supplement takes the place of the common one
  // and does not extend it.
  if (IsMechanicsEdition()) return MechanicsSupplementTable();
  // This is the common supplement with the RM1 banner in front. A text added to kSupplementRows
  // appears here without further work, because the joined array is built from it.
  if (IsNdoEdition()) return kNdoSupplement;
  // The PELMO edition takes the common rows as they are. The plain array turns into a span that
  // carries its length, so nothing has to be counted when a row is added. Its banner for 0x2009 is
  // already in the main table.
  return kSupplementRows;
}

// Gives the position of an id in the main table of the running edition, and the size of that table
// when the id is not there. The size is one past the last valid index, so a caller must compare
// the result with it before using it as a subscript. The supplement is not searched: in the NDO
// edition 0x2009 counts as not found, although LoadString has a text for it.
unsigned FindTableIndex(uint32_t id) {
  // The view is taken once, so that the bound of the loop and the rows it reads belong to the same
  // table.
  std::span<const MessageRow> table = Table();
  // The counter is declared outside the loop because its final value is the result, both after a
  // match and after a full pass.
  unsigned i = 0;
  // On a match the loop is left before i is advanced, so i stays on the row found. Without a match
  // it runs on until it equals the size. In the NDO table 0x2002 stops the loop at 2, behind the
  // two lead banners. The scan makes no use of the ascending order of the rows.
  for (; i < table.size(); ++i)
    if (static_cast<uint32_t>(table[i].id) == id) break;
  // There is no separate value for failure. Even index 0 is a valid answer, the one for 0x2000 in
  // both the PELMO and the NDO table, so a test for non-zero would not do.
  return i;
}

// Loads a text from the one table it is given, with no fall-back to a supplement and no question
// about the edition. It suits a caller that has already settled which table applies. The result is
// the number of characters stored; 0 covers an unknown id, a null buffer and a text too long for
// the buffer alike, so it does not tell which of them occurred.
int LoadStringFromTable(std::span<const MessageRow> table, uint32_t id, char *buffer, unsigned size) {
  // The pointer leads into the caller's table, which therefore has to stay in place until the copy
  // below is done.
  const MessageRow *row = FindRow(table, id);
  // The missing row is dealt with before the buffer is tested, which is possible because
  // StoreEmpty accepts a null buffer and a size of 0.
  if (!row) return StoreEmpty(buffer, size);
  // CopyText writes through the pointer without a test of its own, so a null buffer has to be
  // stopped here. The result is 0 and not the length of the text, so a call with a null buffer
  // cannot be used to ask how much room is needed.
  if (!buffer) return 0;
  // From here the result and the limits are those of CopyText: the size must exceed the length of
  // the text as it stands in the table. A text of 20 characters needs a size of at least 21.
  return CopyText(row->text, buffer, size);
}

// Loads the text of an id for the running edition, in up to three steps: the main table, then the
// edition's supplement, then, for the extended-Hueckel and mechanics editions, the shared part of
// the common supplement. The first step that has the id decides. The 16-bit first argument has no
// name and no effect on the result. The text is stored unformatted, so the caller still has to
// fill in its directives, with arguments that match the row of this edition.
int LoadString(uint16_t, uint32_t id, char *buffer, unsigned size) {
  // Kept in a local because the index found next needs a table to be applied to. FindTableIndex
  // asks for the table once more by itself, so the two agree only as long as the edition does not
  // change between the calls.
  std::span<const MessageRow> table = Table();
  // An index equal to the table's size means that the main table has no such id; the next line
  // makes that comparison before it uses the index.
  unsigned index = FindTableIndex(id);
  // The supplement is searched only when the main table has no row, so a main text always takes
  // precedence. For 0x2009 the PELMO edition finds the MNDO/d banner at index 9 and stops there.
  // In the NDO edition the index comes back as the table size, and the supplement supplies the RM1
  // banner. The id 0x2016 is in neither main table, so both editions take it from the supplement.
  const MessageRow *row = index < table.size() ? &table[index] : FindRow(SupplementTable(), id);
  // The extended-Hueckel and mechanics back ends share receivers and the batch set-up with the
  // semi-empirical back ends; their refusals keep their texts there instead of arriving empty.
  if (!row && (IsEhtEdition() || IsMechanicsEdition()) && id >= kSharedReceptionFirst && id <= kSharedReceptionLast)
    row = FindRow(kSupplementRows, id);
  // An id that none of the steps knows gives an empty text and 0. The shared range does not
  // promise a row for each id in it: 0x614d lies between the limits, yet the common supplement has
  // no row for it. An id above the limit, such as 0x6155, is not looked up in the common
  // supplement for the extended-Hueckel and mechanics editions at all, so it has a text there only
  // if their own tables hold one.
  if (!row) return StoreEmpty(buffer, size);
  // Reached only when a row exists. The text then has nowhere to go, and returning here keeps the
  // null pointer away from CopyText.
  if (!buffer) return 0;
  // Main, supplement and shared rows all pass through the same copy, so the ampersand rule and the
  // length limit apply to a text wherever it was found. Some warnings and errors run to well over
  // 200 characters before their directives are filled in, so the caller's buffer has to be sized
  // for the longest text it may ask for; a shorter one yields 0 and no part of the text.
  return CopyText(row->text, buffer, size);
}
